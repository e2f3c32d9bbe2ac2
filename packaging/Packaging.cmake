# Install rules for the Debian package (component "velmo"), and CPack's settings for it.
# `scripts/package.sh` builds the targets and runs `cpack -G DEB`.
#
# The package installs the plug-ins where every Linux host looks: /usr/lib/vst3 and /usr/lib/lv2.
# The build tree's bundles carry a copy of Highway beside the plug-in's object for a user's own
# folders; the package leaves it out and depends on Debian's library instead (install(TARGETS)
# drops the build tree's $ORIGIN run path).

set(VELMO_PACKAGE_NAME velmo-dralk)

# The Debian architecture the binaries are built for (amd64, arm64): the compiler's target, so that
# a cross build's package gets the target's. scripts/package.sh gives dpkg-shlibdeps the same.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine
                OUTPUT_VARIABLE VELMO_TARGET_GNU_TYPE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-architecture -t "${VELMO_TARGET_GNU_TYPE}" -q DEB_HOST_ARCH
                OUTPUT_VARIABLE VELMO_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(VELMO_VST3_DEST "lib/vst3/Velmo Dralk.vst3")
set(VELMO_LV2_DEST "lib/lv2/Velmo Dralk.lv2")
set(VELMO_DOC_DEST "share/doc/${VELMO_PACKAGE_NAME}")

install(TARGETS VelmoDralk_VST3
    LIBRARY DESTINATION "${VELMO_VST3_DEST}/Contents/${JUCE_TARGET_ARCHITECTURE}-linux" COMPONENT velmo)
install(FILES "$<TARGET_FILE_DIR:VelmoDralk_VST3>/../Resources/moduleinfo.json"
    DESTINATION "${VELMO_VST3_DEST}/Contents/Resources" COMPONENT velmo)

install(TARGETS VelmoDralk_LV2
    LIBRARY DESTINATION "${VELMO_LV2_DEST}" COMPONENT velmo)
foreach(ttl manifest dsp ui)
    install(FILES "$<TARGET_FILE_DIR:VelmoDralk_LV2>/${ttl}.ttl" DESTINATION "${VELMO_LV2_DEST}" COMPONENT velmo)
endforeach()

# The standalone keeps its product name in the build tree and is velmo-dralk on the PATH.
install(PROGRAMS "$<TARGET_FILE:VelmoDralk_Standalone>" DESTINATION bin RENAME ${VELMO_PACKAGE_NAME} COMPONENT velmo)
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${VELMO_PACKAGE_NAME}\")
    endif()" COMPONENT velmo)

install(FILES "${CMAKE_SOURCE_DIR}/resources/desktop/velmo-dralk.desktop" DESTINATION share/applications COMPONENT velmo)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/desktop/icons/" DESTINATION share/icons COMPONENT velmo
    FILES_MATCHING PATTERN "*.png")

# Documentation: the licence, the changelog and the manual page, compressed as Debian wants them.
set(VELMO_PACKAGE_DATE "Sun, 13 Dec 2026 06:00:00 +0000")
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/velmo-dralk.1.in" "${CMAKE_BINARY_DIR}/packaging/velmo-dralk.1" @ONLY)
foreach(doc changelog velmo-dralk.1)
    execute_process(COMMAND gzip -9 -n -c "${CMAKE_BINARY_DIR}/packaging/${doc}"
                    OUTPUT_FILE "${CMAKE_BINARY_DIR}/packaging/${doc}.gz" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The copyright file ends with the licence's full text (Debian's common licences lack the AGPL).
file(READ "${CMAKE_CURRENT_LIST_DIR}/copyright.in" VELMO_COPYRIGHT)
execute_process(COMMAND sed -e "s/^[[:space:]]*$/./" -e "s/^/ /" "${CMAKE_SOURCE_DIR}/LICENSE"
                OUTPUT_VARIABLE VELMO_LICENSE_TEXT COMMAND_ERROR_IS_FATAL ANY)
string(APPEND VELMO_COPYRIGHT "${VELMO_LICENSE_TEXT}")
file(WRITE "${CMAKE_BINARY_DIR}/packaging/copyright" "${VELMO_COPYRIGHT}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/copyright.in" "${CMAKE_SOURCE_DIR}/LICENSE")
install(FILES "${CMAKE_BINARY_DIR}/packaging/copyright" "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    DESTINATION "${VELMO_DOC_DEST}" COMPONENT velmo)
install(FILES "${CMAKE_BINARY_DIR}/packaging/velmo-dralk.1.gz" DESTINATION share/man/man1 COMPONENT velmo)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" DESTINATION share/lintian/overrides
    RENAME ${VELMO_PACKAGE_NAME} COMPONENT velmo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELMO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ostrel")
set(CPACK_PACKAGE_CONTACT "Ostrel <velmo-dralk@ostrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "polyphonic synthesiser as VST3 and LV2 plug-in and standalone program")
set(CPACK_PACKAGE_DESCRIPTION "Velmo Dralk is a sixteen-voice synthesiser: pulse, triangle or two-operator
FM voices with unison and an ADSR envelope, a resonant low-pass filter, an
analog-style drive with a hard clip, a sample-rate and bit-depth crusher and
an LFO. It reads MIDI in MPE mode and comes with 20 factory programs.
.
This package holds the VST3 plug-in (in /usr/lib/vst3), the LV2 plug-in (in
/usr/lib/lv2) and the standalone program velmo-dralk with its menu entry.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};VelmoDralk;velmo;/")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VELMO_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The standalone program joins a JACK server (or PipeWire's JACK interface) when one runs: it opens
# libjack at run time, so JACK is a suggestion, not a dependency.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)

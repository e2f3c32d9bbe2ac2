// The benchmarks' main. VELMO_TARGET=NAME (a Highway target name such as SSE4 or AVX2, as the
// voice benchmarks' labels print them) makes the vector kernels run that instruction set instead of
// the best one this CPU offers, to measure what a smaller CPU would get.

#include <benchmark/benchmark.h>

#include <hwy/targets.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

int main (int argc, char** argv)
{
    if (const char* wanted = std::getenv ("VELMO_TARGET"); wanted != nullptr && *wanted != 0)
    {
        bool found = false;
        for (const auto target : hwy::SupportedAndGeneratedTargets())
        {
            if (std::strcmp (hwy::TargetName (target), wanted) != 0)
                continue;
            hwy::SetSupportedTargetsForTest (target);
            hwy::GetChosenTarget().Update (hwy::SupportedTargets());
            found = true;
        }
        if (! found)
        {
            std::cerr << "velmo_bench: this CPU and build have no target named " << wanted << "\n";
            return 2;
        }
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

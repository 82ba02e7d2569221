// An event command that never ends by itself (ten minutes, far beyond any timeout). Each
// start is noted in the file named in CYCLER_TEST_RECORD.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main()
{
    if (const char* out = std::getenv("CYCLER_TEST_RECORD")) {
        if (std::FILE* f = std::fopen(out, "ab")) {
            std::fputs("started\n", f);
            std::fclose(f);
        }
    }
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return 0;
}

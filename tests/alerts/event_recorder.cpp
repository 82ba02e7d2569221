// Run by the event command in the tests: appends its arguments and the event's environment
// to the file named in CYCLER_TEST_RECORD, one block per run.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv)
{
    const char* out = std::getenv("CYCLER_TEST_RECORD");
    if (!out)
        return 2;
    std::FILE* f = std::fopen(out, "ab");
    if (!f)
        return 3;
    std::fprintf(f, "args=%d\n", argc - 1);
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "arg=%s\n", argv[i]);
    for (const char* name : {"CYCLER_EVENT", "CYCLER_PORT", "CYCLER_BATTERY", "CYCLER_PACK",
                             "CYCLER_STAGE", "CYCLER_FILE"}) {
        const char* value = std::getenv(name);
        std::fprintf(f, "%s=%s\n", name, value ? value : "");
    }
    std::fprintf(f, "end\n");
    return std::fclose(f) == 0 ? 0 : 4;
}

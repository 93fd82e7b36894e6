// jevhost: the reference host of the tag module.
//   jevhost registration [--module FILE]   load the module, initialise it, and print what it
//                                          registers, as the host sees it
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module_loader.h"

namespace {

struct Registration {
    std::vector<std::string> lines;
};

std::string textOf(const uint8_t* bytes, const uint32_t* size)
{
    if (bytes == nullptr || size == nullptr || *size == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes), *size - 1);  // size counts the 0
}

uint32_t JEV_STDCALL registrationCallback(void* hostData, uint32_t selector, uint8_t* first,
    uint32_t* firstSize, uint8_t*, uint32_t*, uint32_t* extra)
{
    auto& registration = *static_cast<Registration*>(hostData);
    const std::string text = textOf(first, firstSize);
    char line[512];
    switch (selector) {
    case selector::kRegisterModuleName:
        std::snprintf(line, sizeof line, "module name      %s", text.c_str());
        break;
    case selector::kRegisterModuleVersion:
        std::snprintf(line, sizeof line, "module version   %s", text.c_str());
        break;
    case selector::kRegisterModuleAuthor:
        std::snprintf(line, sizeof line, "module author    %s", text.c_str());
        break;
    case selector::kRegisterVersionTracker:
        std::snprintf(line, sizeof line, "version tracker  %s", text.c_str());
        break;
    case selector::kRegisterTag:
        std::snprintf(line, sizeof line, "tag              %-22s kind 0x%02X", text.c_str(), extra ? *extra : 0);
        break;
    case selector::kRegisterAction:
        // The action keeps the name it asked for; the buffer already holds it.
        *firstSize = uint32_t(std::strlen(reinterpret_cast<const char*>(first)));
        std::snprintf(line, sizeof line, "action           %s.jevmodule", text.c_str());
        break;
    default:
        return result::kUnknownFailure;
    }
    registration.lines.emplace_back(line);
    return result::kSuccess;
}

uint32_t JEV_STDCALL noDatabase(void*, uint32_t, uint32_t*, uint8_t*, uint32_t*, uint8_t*, uint32_t*, uint32_t*)
{
    return result::kUnknownFailure;
}

int printRegistration(const std::string& modulePath)
{
    LoadedModule module;
    if (!module.open(modulePath)) {
        std::fprintf(stderr, "jevhost: %s\n", module.error().c_str());
        return 1;
    }
    Registration registration;
    HostContext context {};
    context.hostData = &registration;
    context.request = selector::kInitialise;
    context.callback = registrationCallback;
    context.databaseCallback = noDatabase;
    const uint32_t answer = module.process(context);
    for (const std::string& line : registration.lines)
        std::printf("%s\n", line.c_str());
    std::printf("initialisation   %s\n", answer == result::kSuccess ? "succeeded" : "failed");
    return answer == result::kSuccess ? 0 : 1;
}

void printUsage(FILE* out)
{
    std::fprintf(out,
        "usage: jevhost registration [--module FILE]\n"
        "  registration     load the module, initialise it and print what it registers\n"
        "  --module FILE    the module library to load (default: libjev.so beside jevhost)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string command;
    std::string modulePath = defaultModulePath();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (args[i] == "--module") {
            if (i + 1 == args.size()) {
                std::fprintf(stderr, "jevhost: --module needs a file\n");
                return 2;
            }
            modulePath = args[++i];
        } else if (command.empty() && args[i].rfind("--", 0) != 0) {
            command = args[i];
        } else {
            std::fprintf(stderr, "jevhost: unknown option '%s'\n", args[i].c_str());
            printUsage(stderr);
            return 2;
        }
    }
    if (command != "registration") {
        printUsage(stderr);
        return 2;
    }
    return printRegistration(modulePath);
}

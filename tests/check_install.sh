#!/usr/bin/env bash
# `cmake --install` of the build folder gives a usable tree: lib/libjev.so, bin/jevhost (which
# finds the installed module by itself) and the public header, against which a host program
# compiles alone.
set -euo pipefail
build=$1 compiler=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for file in lib/libjev.so bin/jevhost include/jev/abi.h; do
  [ -e "$prefix/$file" ] || { echo "check_install: $file is missing" >&2; exit 1; }
done
cat > "$prefix/host.cpp" <<'CPP'
#include <jev/abi.h>
#include <dlfcn.h>
#include <cstdio>

int main(int argc, char** argv)
{
    void* module = dlopen(argv[argc - 1], RTLD_NOW);
    auto process = module ? reinterpret_cast<ProcessJEVRequestFunction>(dlsym(module, "ProcessJEVRequest")) : nullptr;
    if (process == nullptr)
        return 1;
    HostContext context {};
    context.request = selector::kTerminate;
    std::printf("MTrm answered %u\n", process(&context));
    return 0;
}
CPP
# Compiled and linked only: in a sanitizer build the installed module needs the sanitizer's
# runtime, which this plain program does not bring.
"$compiler" -std=c++20 -Wall -Wextra -Werror -I "$prefix/include" "$prefix/host.cpp" -o "$prefix/host" -ldl
"$prefix/bin/jevhost" registration | grep -q jevDate || { echo "check_install: the installed jevhost did not load its module" >&2; exit 1; }
echo "installed tree in $prefix works"

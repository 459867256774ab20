/*
 * framework.h: starts the framework base with a given command line for the length of a test.
 */
#ifndef VELTROM_TESTS_FRAMEWORK_H
#define VELTROM_TESTS_FRAMEWORK_H

#include "base/sys.h"
#include "testutil.h"

namespace testutil {

struct Framework {
    Args args;
    explicit Framework(std::initializer_list<std::string> items) : args(items) {
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
    }
    ~Framework() { SYS_BaseDone(); }
};

}  // namespace testutil

#endif

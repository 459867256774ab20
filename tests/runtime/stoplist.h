/*
 * stoplist.h: the log lines of the runtime's stop list as a fatal end writes them once the units are started:
 * each unit's stop call from the last started to the first, the base library last.
 */
#ifndef VELTROM_TESTS_RUNTIME_STOPLIST_H
#define VELTROM_TESTS_RUNTIME_STOPLIST_H

#include <string>
#include <vector>

namespace stoplist {

inline std::vector<std::string> lines() {
    return {
        "[exit] --- subsystems",
        "[exit] call : Uninit texture loader ...",
        "[exit] call : Uninit GLU unit ...",
        "[exit] call : Uninit GL unit ...",
        "[exit] call : Uninit window manager ...",
        "[exit] call : Release base lib ...",
        "[exit]",
    };
}

}  // namespace stoplist

#endif

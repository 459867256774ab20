/*
 * cfg.h: the argument list and the program's option tables. Every option of the program is looked up here by
 * name; each module describes the options it reads in one table (name, values, where they go, help text), the
 * tables are joined at start, and the joined set serves --help and the warning about arguments it does not know.
 * Depends on: mem, log.
 */
#ifndef VELTROM_BASE_CFG_H
#define VELTROM_BASE_CFG_H

#include <cstddef>
#include <cstdio>

#include "base/types.h"

enum {
    SYS_CFG_PRESENCE = 0,  // 1 when the option is given
    SYS_CFG_STRING = 1,    // the argument after the option
    SYS_CFG_INT = 2,       // that argument read as a decimal integer
    SYS_CFG_REAL = 3,      // that argument read as a decimal real, truncated toward zero
};

void SYS_CfgAdd(const char *text);
// The string kind returns the following argument itself (not a copy), cast to the result type.
intptr_t SYS_CfgGet(const char *name, int32 kind);
// The value of a string option, or null when the option or its value is missing.
const char *SYS_CfgString(const char *name);
void SYS_CfgInit(int32 count, char **items);
void SYS_CfgDone(void);
int32 SYS_CfgCount(void);
const char *SYS_CfgItem(int32 index);

/* ---- option tables ---- */

// One option a module reads. A table is an array of them ended by a row with a null name.
typedef struct SYS_Option_s {
    const char *name;   // without its "-" or "/"; matched without regard to case
    int32 kind;         // SYS_CFG_PRESENCE (a switch), SYS_CFG_STRING or SYS_CFG_INT
    int32 values;       // arguments the option takes after it
    void *value;        // where the values go (const char * each, or int32), or null
    int32 *given;       // set to 1 when the option is on the command line, else 0; may be null
    const char *usage;  // its values as --help names them ("N", "FROM TO"); null for a switch
    const char *help;   // its line in --help
} SYS_Option_t;

#define SYS_CFG_END {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}  // the row that ends a table

// Fills the table's places from the argument list: a given switch sets its value to 1 (0 when it is not
// given); a string option's values point at the arguments after it (null where one is missing); an integer
// option's value is set only from a whole decimal number, so a missing or wrong value leaves the default.
// A missing value sets code 10.
void SYS_CfgRead(const SYS_Option_t *table);
// The same from a command line that is not the argument list yet (read before the framework starts).
void SYS_CfgReadArgs(int32 count, char **items, const SYS_Option_t *table);
// Joins a module's table into the program's set of options (at most SYS_CFG_TABLES tables; joining a table
// again changes nothing). The set lists in --help in the order joined.
#define SYS_CFG_TABLES 16
int32 SYS_CfgJoin(const SYS_Option_t *table);
// The joined option of that name, or null.
const SYS_Option_t *SYS_CfgFind(const char *name);
// Every joined option, one line each: "  -name VALUES        help".
void SYS_CfgUsage(FILE *out);
// Checks a command line against the joined options: the arguments no option knows (a word that is not an
// option counts too), and the options whose value should be a number and is not ("-seed abc"), each list
// as "a, b" into its buffer. The number of findings; -1 with code 10 for a broken argument list.
int32 SYS_CfgCheck(int32 count, char **items, char *unknown, size_t unknownSize, char *badValues, size_t badSize);

#endif

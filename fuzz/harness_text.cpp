/*
 * harness_text.cpp: the input as a configuration file (loaded into a table of every value kind, names given
 * twice included) and as a phrase file (looked up and destroyed).
 * Depends on: fuzz.h, base (configuration files, phrase files).
 */
#include <cstring>

#include "base/lang.h"
#include "base/path.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    return 0;
}

static void onProc(const char *value) {
    volatile size_t length = strlen(value);
    (void)length;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz::scratch(data, size, ".cfg");
    {
        fuzz::Watch watch(size, 4, 1 << 16);
        int32 number = 0, flag = 0;
        float real = 0;
        char *text = nullptr, *other = nullptr;
        SYS_CFG_t table[] = {
            {"n", &number, SYS_CFGTYPE_INT, nullptr},
            {"b", &flag, SYS_CFGTYPE_BOOL, nullptr},
            {"r", &real, SYS_CFGTYPE_REAL, nullptr},
            {"s", &text, SYS_CFGTYPE_STRING, nullptr},
            {"t", &other, SYS_CFGTYPE_STRING, nullptr},
            {"s", &other, SYS_CFGTYPE_STRING, nullptr},  // two entries of one name
            {"p", (void *)onProc, SYS_CFGTYPE_PROC, nullptr},
            {nullptr, nullptr, 0, nullptr},
        };
        SYS_CfgLoad(path.c_str(), table);
        if (text != nullptr) fuzz::touch((const uint8 *)text, strlen(text));
        SYS_MemFree(&text);
        SYS_MemFree(&other);

        SYS_List_p phrases = SYS_LangSetFile(path.c_str());
        if (phrases != nullptr) {
            for (const char *key : {"s", "title", "", "n"}) {
                const char *phrase = SYS_LangGetPhrase(phrases, key);
                if (phrase != nullptr) fuzz::touch((const uint8 *)phrase, strlen(phrase));
            }
            SYS_LangDestroy(phrases);
        }
    }
    errClear();
    return 0;
}

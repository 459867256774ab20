/*
 * harness_xml.cpp: the input as an XML document held in memory, parsed with callbacks that read every name,
 * attribute and text they are handed.
 * Depends on: fuzz.h, base (XML reader).
 */
#include <cstring>
#include <string>

#include "fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    return 0;
}

static void touchAll(const char *name, int32 count, char **names, char **values) {
    volatile size_t sum = strlen(name);
    for (int32 i = 0; i < count; i++) sum += strlen(names[i]) + strlen(values[i]);
}

static void onStart(SYS_XML_p, const char *name, int32 count, char **names, char **values) {
    touchAll(name, count, names, values);
}

static void onData(SYS_XML_p, const char *name, int32 count, char **names, char **values, const char *text) {
    touchAll(name, count, names, values);
    volatile size_t length = strlen(text);
    (void)length;
}

static void onEnd(SYS_XML_p, const char *name) { touchAll(name, 0, nullptr, nullptr); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz::text(data, size);
    {
        fuzz::Watch watch(size, 16, 1 << 16);
        SYS_XML_p xml = SYS_XMLOpen(SYS_XML_TEXT, text.c_str());
        if (xml != nullptr) {
            SYS_XMLSetCB(xml, onStart, onData, onEnd, nullptr);
            SYS_XMLParse(xml);
            SYS_XMLClose(xml);
        }
    }
    errClear();
    return 0;
}

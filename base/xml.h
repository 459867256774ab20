/*
 * xml.h: a callback-driven reader for the small XML subset of the system's dialog descriptions.
 *
 * The whole document is held in memory and scanned once; every opening tag is reported with its attributes
 * and the text that follows it, every closing tag by name. No entities, CDATA or single-quoted values.
 * Depends on: log, mem, file.
 */
#ifndef VELTROM_BASE_XML_H
#define VELTROM_BASE_XML_H

#include "base/types.h"

enum {
    SYS_XML_TEXT = 0,  // the source is a document held in memory
    SYS_XML_FILE = 1,  // the source is a file name
};

typedef struct SYS_XML_s SYS_XML_t, *SYS_XML_p;

// The name and the arrays are valid only during the call.
typedef void (*SYS_XMLStart_t)(SYS_XML_p xml, const char *name, int32 count, char **names, char **values);
typedef void (*SYS_XMLData_t)(SYS_XML_p xml, const char *name, int32 count, char **names, char **values,
                              const char *text);
typedef void (*SYS_XMLEnd_t)(SYS_XML_p xml, const char *name);

// A reader (tracked, "new xml handle").
struct SYS_XML_s {
    SYS_XMLStart_t start;  // every opening and self-closing tag
    SYS_XMLData_t data;    // every opening tag, with the text after it
    SYS_XMLEnd_t end;      // every closing and self-closing tag
    int32 kind;            // SYS_XML_TEXT or SYS_XML_FILE
    char *text;            // the whole document, terminated
    char *fileName;        // for SYS_XML_FILE
    int32 count;           // attributes of the tag being reported
    char **names;          // "XML attrs"
    char **values;         // "XML values"
    void *user;            // the caller's data
    char *scratch[3];      // a parse's tag, text and name buffers ("xml: tag buffer", ...)
    SYS_XML_p outer;       // the parse this one runs inside (a callback that parses), while parsing
};

SYS_XML_p SYS_XMLOpen(int32 kind, const char *source);
int32 SYS_XMLSetCB(SYS_XML_p xml, SYS_XMLStart_t start, SYS_XMLData_t data, SYS_XMLEnd_t end, void *user);
int32 SYS_XMLParse(SYS_XML_p xml);
int32 SYS_XMLClose(SYS_XML_p xml);
#endif

/* The toolkit's small in-place XML reader and writer (the ezxml_* functions)
   with the bzxml_* entry pair; a tree of plain records, C linkage, exported. */
#pragma once

#include <stddef.h>

#include "runtime/imgo_api.h"

#if defined(__cplusplus)
#define EZXML_API extern "C" IMGO_API
#else
#define EZXML_API extern IMGO_API
#endif

#define EZXML_BUFSIZE 1024 /* the writer's growth step */
#define EZXML_NAMEM 0x80   /* name allocated by the tree */
#define EZXML_TXTM 0x40    /* text allocated by the tree */
#define EZXML_DUP 0x20     /* the next ezxml_set_attr hands name and value (malloc'ed) to the tree */

typedef struct ezxml* ezxml_t;

/* One element. Names, values and texts point into the parsed buffer unless
   their flag says the tree allocated them; the buffer must outlive the tree. */
struct ezxml {
    char* name;
    char** attr;     /* name, value pairs, null, then one flag byte per pair */
    char* txt;       /* character content, "" when none */
    size_t off;      /* position within the parent's text */
    ezxml_t next;    /* next element of the same name under the same parent */
    ezxml_t sibling; /* first element of the next name under the same parent */
    ezxml_t ordered; /* next element under the same parent, in document order */
    ezxml_t child;   /* first child */
    ezxml_t parent;  /* null for the root */
    short flags;
};

typedef struct ezxml_root* ezxml_root_t;

/* The root of a document: its element followed by the document's state. */
struct ezxml_root {
    struct ezxml xml;
    ezxml_t cur;     /* insertion point while parsing */
    char* m;         /* the text given to the parser */
    size_t len;      /* its length */
    char* u;         /* UTF-8 conversion of a UTF-16 text, owned */
    char* s;         /* start of the work area */
    char* e;         /* end of the work area */
    char** ent;      /* entity name (with ';'), value pairs, null-terminated */
    char*** attr;    /* per tag: tag, then (name, default, type marker) triples */
    char*** pi;      /* per target: target, instructions, null, position bytes */
    short standalone;
    char err[128];   /* always "": errors are not reported as text */
};

/* Reading. */
EZXML_API ezxml_t ezxml_parse_str(char* s, size_t len);
EZXML_API void ezxml_free(ezxml_t xml);
EZXML_API ezxml_t bzxml_parse_str(char* s, size_t len);
EZXML_API void bzxml_free(ezxml_t xml);
EZXML_API ezxml_t ezxml_child(ezxml_t xml, const char* name);
EZXML_API ezxml_t ezxml_idx(ezxml_t xml, int idx);
/* A path of (name, index) pairs ended by a null or empty name or by -1. */
EZXML_API ezxml_t ezxml_get(ezxml_t xml, ...);
EZXML_API const char* ezxml_attr(ezxml_t xml, const char* attr);
EZXML_API const char** ezxml_pi(ezxml_t xml, const char* target);
EZXML_API const char* ezxml_error(ezxml_t xml);

/* Building and writing. */
EZXML_API ezxml_t ezxml_new(const char* name);
EZXML_API ezxml_t ezxml_add_child(ezxml_t xml, const char* name, size_t off);
EZXML_API ezxml_t ezxml_insert(ezxml_t xml, ezxml_t dest, size_t off);
EZXML_API ezxml_t ezxml_cut(ezxml_t xml);
EZXML_API ezxml_t ezxml_set_txt(ezxml_t xml, const char* txt);
EZXML_API ezxml_t ezxml_set_attr(ezxml_t xml, const char* name, const char* value);
EZXML_API ezxml_t ezxml_set_flag(ezxml_t xml, short flag);
/* An allocated text (free it with free()); "" for null or a nameless element. */
EZXML_API char* ezxml_toxml(ezxml_t xml);

#define ezxml_next(xml) ((xml) ? (xml)->next : NULL)
#define ezxml_name(xml) ((xml) ? (xml)->name : NULL)
#define ezxml_txt(xml) ((xml) ? (xml)->txt : "")

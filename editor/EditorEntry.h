#pragma once
/* The editor module's entry point, TUNDRIX-editor.so: plain C, so that a
   module built at another time can tell whether it understands it. A host
   adapter asks for the version it was built with and gets null from a
   module that does not speak it. Every call comes on the host's UI thread. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TUNDRIX_EDITOR_VERSION 1u
#define TUNDRIX_EDITOR_ENTRY "tundrix_editor_entry"

/* The adapter's side: the parameter values and the host's edit gestures. */
typedef struct TundrixEditorHost {
    void* context;
    /* The parameter's normalised value as the host has it now. */
    float (*value)(void* context, int32_t index);
    /* Moves whenever a value may have changed; the editor reads the values
       again only then. */
    uint32_t (*changeCount)(void* context);
    void (*beginEdit)(void* context, int32_t index);
    void (*performEdit)(void* context, int32_t index, float normalized);
    void (*endEdit)(void* context, int32_t index);
    /* The plug-in's editorData (the instrument's meters), or null. */
    void* meters;
} TundrixEditorHost;

typedef struct TundrixEditorApi {
    uint32_t version;
    int32_t width;
    int32_t height;
    /* Opens the view as a child of the X window parent, on a display
       connection of its own; null when it cannot. The host record is copied. */
    void* (*open)(const TundrixEditorHost* host, unsigned long parent);
    /* The display connection's descriptor, for the host's run loop. */
    int (*fileDescriptor)(void* view);
    /* Handles pending events, follows the values and meters, redraws. */
    void (*idle)(void* view);
    /* Removes the window and closes the connection. */
    void (*close)(void* view);
} TundrixEditorApi;

typedef const TundrixEditorApi* (*TundrixEditorEntry)(uint32_t version);

#ifdef __cplusplus
}
#endif

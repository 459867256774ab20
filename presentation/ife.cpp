/*
 * ife.cpp: interface effects: the effect-file reader (layers of textured rectangles with key frames), the key
 * search and interpolation, and the layer renderer over the presentation's GL table.
 * Depends on: base (file layer, log), runtime (log lines, tracked memory, fatal end, GL table, texture table).
 */
#include "presentation/ife.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/sys.h"
#include "presentation/pres_int.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_tm.h"

/* ---- state ---- */

int32 ife_CaptureSlot[IFE_CAPTURE_SLOTS] = {0, 0, 0, 0, 0, 0, 0, 0};
int32 ife_RenderTargetSlot = 0;
int32 ife_GlowSlot = 0;

// Counts beyond these are taken for a damaged file rather than allocated.
#define IFE_MAX_LAYERS 4096
#define IFE_MAX_KEYS 65536

// How reading an effect file ended.
typedef enum {
    IFE_READ_OK = 0,
    IFE_READ_FAULT,       // the file is missing or malformed: the message says where
    IFE_READ_NO_MEMORY,   // a tracked allocation failed
    IFE_READ_NO_TEXTURE,  // a layer's texture does not load: the message names the line, `texture` the file
} ife_read_status;

// The open file while an effect loads (for fault messages naming the file and line).
typedef struct ife_reader_s {
    SYS_File_p file;
    ife_interface *effect;  // what is loaded so far, released on a fault
    const char *name;
    int32 line;  // number of the line read last
    char text[IFE_LINE_SIZE];
    char message[APP_STRING_MAX + 1];  // why the read failed
    app_string_t texture;              // the texture that did not load
} ife_reader;

/* ---- internal functions ---- */

// Releases the layers and keys loaded so far and closes the file, so a failed read leaves nothing behind (and a
// fatal end no entry of its own in the leak report).
static void _ife_Release(ife_reader *reader) {
    ife_interface *effect = reader->effect;
    if (effect->layers != nullptr) {
        for (int32 i = 0; i < effect->layer_count; i++) appMemFree(&effect->layers[i].keys);
        appMemFree(&effect->layers);
    }
    effect->layer_count = 0;
    if (reader->file != nullptr) SYS_FileClose(reader->file);
    reader->file = nullptr;
}

static int32 _ife_Malformed(ife_reader *reader, const char *what) {
    snprintf(reader->message, sizeof(reader->message), "Effect file %s, line %d: %s", reader->name, reader->line,
             what);
    return IFE_READ_FAULT;
}

// Trims characters 0 to 32 from both ends and cuts to 255 characters, in place.
static void _ife_Trim(char *text) {
    size_t start = 0;
    size_t length = strlen(text);
    while (start < length && (unsigned char)text[start] <= 32) start++;
    while (length > start && (unsigned char)text[length - 1] <= 32) length--;
    length -= start;
    if (length > IFE_TEXT_MAX) length = IFE_TEXT_MAX;
    memmove(text, text + start, length);
    text[length] = '\0';
}

// The next line that is not a comment, logged, trimmed (in reader->text); a file that ends here is a fault.
static int32 _ife_NextLine(ife_reader *reader) {
    for (;;) {
        reader->text[0] = '\0';
        if (SYS_FileGetStr(reader->file, reader->text, IFE_LINE_SIZE) == nullptr) {
            reader->line++;
            return _ife_Malformed(reader, "unexpected end of file.");
        }
        reader->line++;
        if (reader->text[0] == '#') continue;
        char logged[IFE_LINE_SIZE + 2];
        size_t length = strlen(reader->text);
        bool ended = length > 0 && reader->text[length - 1] == '\n';
        snprintf(logged, sizeof(logged), ended ? "%s" : "%s\n", reader->text);
        SYS_DbgLog(logged);
        _ife_Trim(reader->text);
        return IFE_READ_OK;
    }
}

// A count of items that take at least `lines` lines each (a line is at least one byte) must fit the rest of
// the file before anything is allocated for them; a file that cannot hold them ends as it would further on.
static int32 _ife_CheckCount(ife_reader *reader, int32 count, int32 lines) {
    int64 left = reader->file->size >= 0 ? (int64)reader->file->size - SYS_FileTell(reader->file) : INT64_MAX;
    if ((int64)count * lines > left) return _ife_Malformed(reader, "unexpected end of file.");
    return IFE_READ_OK;
}

static int32 _ife_NextText(ife_reader *reader, char *out) {
    int32 status = _ife_NextLine(reader);
    if (status == IFE_READ_OK) snprintf(out, IFE_TEXT_MAX + 1, "%.*s", IFE_TEXT_MAX, reader->text);  // trimmed to it
    return status;
}

// An integer line: a decimal integer within [low, high] and nothing else.
static int32 _ife_NextInteger(ife_reader *reader, int32 low, int32 high, int32 *out) {
    int32 status = _ife_NextLine(reader);
    if (status != IFE_READ_OK) return status;
    const char *line = reader->text;
    const char *p = line;
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return _ife_Malformed(reader, "a decimal integer is expected.");
    char *end = nullptr;
    long long value = strtoll(line, &end, 10);
    if (end == nullptr || *end != '\0') return _ife_Malformed(reader, "a decimal integer is expected.");
    if (value < low || value > high) return _ife_Malformed(reader, "the number is out of range.");
    *out = (int32)value;
    return IFE_READ_OK;
}

// Reads a decimal number with "." as separator from [p, end); false when the text is not one.
static bool _ife_ParseNumber(const char *p, const char *end, double *value) {
    double result = 0.0;
    bool negative = false, digits = false;
    if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    for (; p < end && *p >= '0' && *p <= '9'; p++, digits = true) result = result * 10.0 + (*p - '0');
    if (p < end && *p == '.') {
        double scale = 0.1;
        for (p++; p < end && *p >= '0' && *p <= '9'; p++, digits = true, scale *= 0.1) result += (*p - '0') * scale;
    }
    if (!digits) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        p++;
        bool expNegative = false;
        int exponent = 0, expDigits = 0;
        if (p < end && (*p == '+' || *p == '-')) expNegative = (*p++ == '-');
        for (; p < end && *p >= '0' && *p <= '9'; p++, expDigits++)
            if (exponent < 400) exponent = exponent * 10 + (*p - '0');
        if (expDigits == 0) return false;
        result *= pow(10.0, expNegative ? -exponent : exponent);
    }
    if (p != end) return false;
    *value = negative ? -result : result;
    return true;
}

// Splits a key line at single blanks; fields[i] = 0 for empty or missing fields. False on a field that is no
// number (only the first eleven fields are looked at).
static bool _ife_SplitKey(const char *line, double fields[IFE_KEY_FIELDS]) {
    for (int i = 0; i < IFE_KEY_FIELDS; i++) fields[i] = 0.0;
    const char *p = line;
    for (int i = 0; i < IFE_KEY_FIELDS && *p != '\0'; i++) {
        const char *end = strchr(p, ' ');
        if (end == nullptr) end = p + strlen(p);
        if (end > p && !_ife_ParseNumber(p, end, &fields[i])) return false;
        p = (*end == ' ') ? end + 1 : end;
    }
    return true;
}

static int32 _ife_RoundToInt(double value) {
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483647.0)) return INT32_MAX;
    return (int32)nearbyint(value);
}

static void _ife_FillKey(const double fields[IFE_KEY_FIELDS], ife_keys *key) {
    key->time = _ife_RoundToInt(fields[0]);
    key->x = (float)fields[1];
    key->y = (float)fields[2];
    int32 interp = _ife_RoundToInt(fields[3]);
    key->interp = (uint8)(interp < 0 ? 0 : interp > 255 ? 255 : interp);
    key->angle = (float)fields[4];
    key->width = (float)fields[5];
    key->height = (float)fields[6];
    key->red = (float)fields[7];
    key->green = (float)fields[8];
    key->blue = (float)fields[9];
    key->alpha = (float)fields[10];
}

// The texture names that stand for something other than an image file (a name beginning with "BUF" that is no
// capture slot stands for no texture).
static const struct {
    const char *name;
    ife_layer_kind kind;
    int32 slot;    // of a capture slot
    bool flipped;  // a frame-buffer copy made bottom row first
} ife_SpecialNames[] = {
    {"white.tga", IFE_LAYER_WHITE, 0, false},
    {"RT", IFE_LAYER_RENDER_TARGET, 0, true},
    {"GLOW", IFE_LAYER_GLOW, 0, false},
    {"BUF0.JPG", IFE_LAYER_CAPTURE, 0, true},
    {"BUF1.JPG", IFE_LAYER_CAPTURE, 1, false},
    {"BUF2.JPG", IFE_LAYER_CAPTURE, 2, true},
    {"BUF3.JPG", IFE_LAYER_CAPTURE, 3, false},
    {"BUF4.JPG", IFE_LAYER_CAPTURE, 4, false},
    {"BUF5.JPG", IFE_LAYER_CAPTURE, 5, false},
    {"BUF6.JPG", IFE_LAYER_CAPTURE, 6, false},
    {"BUF7.JPG", IFE_LAYER_CAPTURE, 7, false},
};

// The capture slot a layer of that name reads (its kind IFE_LAYER_CAPTURE).
static int32 _ife_CaptureSlotOf(const char *name) {
    for (const auto &special : ife_SpecialNames)
        if (special.kind == IFE_LAYER_CAPTURE && strcmp(name, special.name) == 0) return special.slot;
    return 0;
}

// The texture a layer stands for: an image file's from the texture table, a slot's as the slot is now, or none.
static int32 _ife_LayerTexture(ife_reader *reader, ife_layer *layer, const char *prefix) {
    switch (layer->kind) {
        case IFE_LAYER_CAPTURE: layer->texture = ife_CaptureSlot[_ife_CaptureSlotOf(layer->texture_name)]; break;
        case IFE_LAYER_RENDER_TARGET: layer->texture = ife_RenderTargetSlot; break;
        case IFE_LAYER_GLOW: layer->texture = ife_GlowSlot; break;
        case IFE_LAYER_IMAGE: break;
        default: layer->texture = 0; break;
    }
    if (layer->kind != IFE_LAYER_IMAGE) return IFE_READ_OK;
    char path[2 * IFE_TEXT_MAX + 2];
    if (prefix != nullptr && prefix[0] != '\0') snprintf(path, sizeof(path), "%s/%s", prefix, layer->texture_name);
    else snprintf(path, sizeof(path), "%s", layer->texture_name);
    reader->texture = appString(path);
    layer->texture = (int32)appTexTryLoad(&reader->texture, 3);
    if (layer->texture != 0) return IFE_READ_OK;
    reader->line = layer->name_line;
    _ife_Malformed(reader, "the texture does not load.");
    return IFE_READ_NO_TEXTURE;
}

// Reads one layer. Its texture loads later, once the file is closed (a texture file that cannot be opened may
// end the program inside the file layer).
static int32 _ife_LoadLayer(ife_reader *reader, ife_layer *layer) {
    int32 status = _ife_NextText(reader, layer->texture_name);
    if (status != IFE_READ_OK) return status;
    layer->name_line = reader->line;
    ife_SetLayerKind(layer);
    int32 blend = 0;
    if ((status = _ife_NextText(reader, layer->aux1)) != IFE_READ_OK ||
        (status = _ife_NextText(reader, layer->aux2)) != IFE_READ_OK ||
        (status = _ife_NextInteger(reader, 0, IFE_MAX_KEYS, &layer->key_count)) != IFE_READ_OK ||
        (status = _ife_CheckCount(reader, layer->key_count, 1)) != IFE_READ_OK ||
        (status = _ife_NextInteger(reader, 0, 255, &blend)) != IFE_READ_OK)
        return status;
    layer->blend = (uint8)blend;
    if (layer->key_count == 0) return IFE_READ_OK;
    layer->keys = (ife_keys *)appMemGet(sizeof(ife_keys) * (size_t)layer->key_count, "Animation keys for interface");
    if (layer->keys == nullptr) return IFE_READ_NO_MEMORY;
    for (int32 i = 0; i < layer->key_count; i++) {
        double fields[IFE_KEY_FIELDS];
        if ((status = _ife_NextLine(reader)) != IFE_READ_OK) return status;
        if (!_ife_SplitKey(reader->text, fields)) return _ife_Malformed(reader, "a key field is not a number.");
        _ife_FillKey(fields, &layer->keys[i]);
    }
    return IFE_READ_OK;
}

// The layers of the file and their keys, then their textures.
static int32 _ife_ReadLayers(ife_reader *reader, const char *prefix) {
    ife_interface *effect = reader->effect;
    int32 layerCount = 0, status;
    if ((status = _ife_NextInteger(reader, 0, IFE_MAX_LAYERS, &layerCount)) != IFE_READ_OK ||
        (status = _ife_CheckCount(reader, layerCount, 5)) != IFE_READ_OK ||
        (status = _ife_NextInteger(reader, INT32_MIN, INT32_MAX, &effect->info)) != IFE_READ_OK)
        return status;
    if (layerCount > 0) {
        effect->layers = (ife_layer *)appMemGet(sizeof(ife_layer) * (size_t)layerCount, "Interface layers");
        if (effect->layers == nullptr) return IFE_READ_NO_MEMORY;
    }
    effect->layer_count = layerCount;
    for (int32 i = 0; i < effect->layer_count; i++)
        if ((status = _ife_LoadLayer(reader, &effect->layers[i])) != IFE_READ_OK) return status;
    SYS_FileClose(reader->file);
    reader->file = nullptr;
    for (int32 i = 0; i < effect->layer_count; i++) {
        if ((status = _ife_LayerTexture(reader, &effect->layers[i], prefix)) != IFE_READ_OK) return status;
        pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        pgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return IFE_READ_OK;
}

// Reads the effect file into the (empty) record; on failure nothing read stays and the reader says why.
static int32 _ife_Read(ife_reader *reader, ife_interface *effect, const char *name, const char *prefix) {
    char line[APP_STRING_MAX + 1];
    snprintf(line, sizeof(line), "[ife] load: %s", name);
    appLog(line);
    reader->name = name;
    reader->line = 0;
    reader->effect = effect;
    reader->message[0] = '\0';
    effect->layer_count = 0;
    effect->layers = nullptr;
    reader->file = SYS_FileOpen(name, SYS_FILE_TEXT);
    if (reader->file == nullptr) {
        snprintf(reader->message, sizeof(reader->message), "Unable to open %s", name);
        return IFE_READ_FAULT;
    }
    int32 status = _ife_ReadLayers(reader, prefix);
    if (status != IFE_READ_OK) _ife_Release(reader);
    return status;
}

// Blend modes of a layer (mode -> source and destination factors).
static const GLenum ife_BlendFactors[7][2] = {
    {GL_ONE, GL_ZERO},                                  // 0: blending off (factors unused)
    {GL_ONE, GL_ONE},                                   // 1: additive
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},             // 2: alpha
    {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},             // 3: inverse alpha
    {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},             // 4: colour
    {GL_ZERO, GL_ONE_MINUS_SRC_COLOR},                  // 5: darken by colour
    {GL_ZERO, GL_ONE_MINUS_SRC_COLOR},                  // 6: darken by colour
};

static void _ife_SetBlend(uint8 mode) {
    if (mode == 0) {
        pgl::glDisable(GL_BLEND);
    } else if (mode <= 6) {
        pgl::glEnable(GL_BLEND);
        pgl::glBlendFunc(ife_BlendFactors[mode][0], ife_BlendFactors[mode][1]);
    }
}

static float _ife_Interpolate(float s, float e, float f, uint8 type) {
    switch (type) {
        case 1: return s + (e - s) * sinf(f * (float)M_PI / 2.0f);
        case 2: return s + (e - s) * (1.0f - cosf(f * (float)M_PI / 2.0f));
        default: return s + f * (e - s);  // linear, also for types the files do not use
    }
}

/* ---- public functions ---- */

void ife_ParseKey(const char *line, ife_keys *key) {
    double fields[IFE_KEY_FIELDS];
    if (!_ife_SplitKey(line, fields)) {
        for (int i = 0; i < IFE_KEY_FIELDS; i++) fields[i] = 0.0;
    }
    _ife_FillKey(fields, key);
}

void ife_Load(ife_interface *effect, const char *name, const char *prefix) {
    ife_reader reader;
    int32 status = _ife_Read(&reader, effect, name, prefix);
    if (status == IFE_READ_OK) return;
    // A texture that does not load ends the program with the texture table's own message.
    if (status == IFE_READ_NO_TEXTURE) appTexLoad(&reader.texture, 3);
    // Out of memory, or the texture loaded at the second try: only memory can have failed the first.
    appFatal(status == IFE_READ_FAULT ? reader.message : "Out of memory.");
}

void ife_Free(ife_interface *effect) {
    if (effect->layers != nullptr) {
        for (int32 i = 0; i < effect->layer_count; i++) appMemFree(&effect->layers[i].keys);
        appMemFree(&effect->layers);
    }
    effect->layer_count = 0;
}

int32 ife_Reload(ife_interface *effect, const char *name, const char *prefix, char *error, size_t errorSize) {
    errClear();
    ife_interface fresh = {0, 0, nullptr};
    ife_reader reader;
    int32 status = _ife_Read(&reader, &fresh, name, prefix);
    if (status == IFE_READ_NO_MEMORY) appFatal("Out of memory.");
    if (status != IFE_READ_OK) {
        if (error != nullptr && errorSize > 0) snprintf(error, errorSize, "%s", reader.message);
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    ife_Free(effect);
    *effect = fresh;
    return 0;
}

ife_state ife_LayerState(const ife_layer *layer, float k) {
    ife_state state = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (layer->key_count <= 0 || layer->keys == nullptr) return state;
    const ife_keys *keys = layer->keys;
    int32 a = -1, b = -1;
    for (int32 i = 0; i < layer->key_count; i++) {
        if ((float)keys[i].time <= k) a = i;
        if (b < 0 && (float)keys[i].time >= k) b = i;
    }
    if (a < 0) a = 0;
    if (b < 0) b = layer->key_count - 1;
    float f = 0.0f;
    // The key times may lie at the ends of the int32 range: their difference is formed in 64 bits.
    int64 span = (int64)keys[b].time - (int64)keys[a].time;
    if (a != b && span != 0) f = (k - (float)keys[a].time) / (float)span;
    const ife_keys &s = keys[a], &e = keys[b];
    uint8 type = s.interp;
    state.x = _ife_Interpolate(s.x, e.x, f, type);
    state.y = _ife_Interpolate(s.y, e.y, f, type);
    state.angle = _ife_Interpolate(s.angle, e.angle, f, type);
    state.width = _ife_Interpolate(s.width, e.width, f, type);
    state.height = _ife_Interpolate(s.height, e.height, f, type);
    state.red = _ife_Interpolate(s.red, e.red, f, type);
    state.green = _ife_Interpolate(s.green, e.green, f, type);
    state.blue = _ife_Interpolate(s.blue, e.blue, f, type);
    state.alpha = _ife_Interpolate(s.alpha, e.alpha, f, type);
    return state;
}

bool ife_IsFlipped(const ife_layer *layer) { return layer->flipped; }

void ife_SetLayerKind(ife_layer *layer) {
    layer->kind = strncmp(layer->texture_name, "BUF", 3) == 0 ? IFE_LAYER_NO_TEXTURE : IFE_LAYER_IMAGE;
    layer->flipped = false;
    for (const auto &special : ife_SpecialNames) {
        if (strcmp(layer->texture_name, special.name) != 0) continue;
        layer->kind = (uint8)special.kind;
        layer->flipped = special.flipped;
    }
}

bool ife_LayerAddsNothing(const ife_layer *layer, const ife_state *s, bool keepAlpha) {
    if (layer->key_count <= 0) return true;
    if (s->width == 0.0f || s->height == 0.0f) return true;  // a rectangle without area covers no pixel
    // Colours are clamped to 0..1 before blending, so a component at or below 0 contributes 0.
    bool black = s->red <= 0.0f && s->green <= 0.0f && s->blue <= 0.0f;
    bool transparent = s->alpha <= 0.0f;
    bool white = layer->kind == IFE_LAYER_WHITE;  // untextured: the alpha is the colour's
    switch (layer->blend) {
        case 1: return black && (transparent || !keepAlpha);  // adds 0
        case 2: return transparent;                                 // source weighed 0, destination 1
        case 3: return white && s->alpha >= 255.0f;                 // the same with the factors swapped
        case 4:                                                     // source colour 0 weighs it 0, the rest 1
        case 5:
        case 6: return black && (transparent || !keepAlpha);   // destination times 1 - 0
        default: return false;  // blending off (or left as it was): the layer overwrites
    }
}

bool ife_ReadsTexture(const ife_interface *effect, float k, int32 texture, bool keepAlpha) {
    for (int32 i = 0; i < effect->layer_count; i++) {
        const ife_layer *layer = &effect->layers[i];
        if (layer->key_count <= 0 || layer->texture != texture) continue;
        if (layer->kind == IFE_LAYER_WHITE) continue;  // drawn untextured
        ife_state s = ife_LayerState(layer, k);
        if (!ife_LayerAddsNothing(layer, &s, keepAlpha)) return true;
    }
    return false;
}

void ife_Render(const ife_interface *effect, float k) { ife_RenderWith(effect, k, &pres_BatchSink, false); }

void ife_RenderWith(const ife_interface *effect, float k, const pres_sink_t *sink, bool keepAlpha) {
    // Texture coordinates of the four corners: normal, then flipped (frame-buffer copies are bottom row first).
    static const float corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    static const float texNormal[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    static const float texFlipped[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    pgl::glDisable(GL_LIGHTING);
    pgl::glDisable(GL_DEPTH_TEST);
    pgl::glDisable(GL_ALPHA_TEST);
    pgl::glDisable(GL_CULL_FACE);
    for (int32 i = 0; i < effect->layer_count; i++) {
        const ife_layer *layer = &effect->layers[i];
        if (layer->key_count <= 0) continue;  // a layer without keys has nothing to show
        pgl::glMatrixMode(GL_TEXTURE);
        pgl::glLoadIdentity();
        pgl::glMatrixMode(GL_MODELVIEW);
        pgl::glLoadIdentity();
        pgl::glMatrixMode(GL_PROJECTION);
        pgl::glLoadIdentity();
        pgl::gluOrtho2D(0, 1280, 0, 720);
        _ife_SetBlend(layer->blend);
        pgl::glEnable(GL_TEXTURE_2D);
        pgl::glBindTexture(GL_TEXTURE_2D, (GLuint)layer->texture);
        ife_state s = ife_LayerState(layer, k);
        pgl::glColor4f(s.red / 255.0f, s.green / 255.0f, s.blue / 255.0f, s.alpha / 255.0f);
        pgl::glTranslatef(s.x, s.y, 0.0f);
        pgl::glRotatef(s.angle, 0.0f, 0.0f, 1.0f);
        if (layer->kind == IFE_LAYER_WHITE) pgl::glDisable(GL_TEXTURE_2D);
        else pgl::glEnable(GL_TEXTURE_2D);
        // The state above is set either way: later layers and callers see what a drawn layer leaves.
        if (sink->culls && ife_LayerAddsNothing(layer, &s, keepAlpha)) continue;
        const float(*tex)[2] = layer->flipped ? texFlipped : texNormal;
        float hw = s.width / 2.0f, hh = s.height / 2.0f;
        sink->begin(GL_QUADS, true, false);
        for (int c = 0; c < 4; c++)
            pres_SinkVertex(sink, corners[c][0] * hw, corners[c][1] * hh, 0.0f, tex[c][0], tex[c][1]);
        sink->end();
    }
    pgl::glMatrixMode(GL_MODELVIEW);
}

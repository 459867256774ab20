/*
 * ffgl.cpp: the fixed-function layer. Immediate mode and client arrays are gathered into one buffer per draw,
 * quads become triangles and wide lines quads, the matrix stacks are kept here and handed to one of two shader
 * programs (untextured, or modulate-textured); uploads are turned into RGBA on the CPU (luminance, BGR, the
 * internal formats 1/3/4), texture level sizes are recorded for glGetTexLevelParameteriv, glGetTexImage reads a
 * level through a frame buffer, and read-back swaps the channels where BGRA is asked for.
 * Depends on: base (error word, log); the driver's OpenGL ES 3.0 entry points, resolved by ffglStart.
 */
#include "ffgl/ffgl_int.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/sys.h"

#ifndef GLU_INVALID_OPERATION  // GLU 1.3's code, which an older glu.h (Windows') lacks
#define GLU_INVALID_OPERATION 100904
#endif

/* ---- state ---- */

static ffgl_state_t ffgl;

// The capabilities the driver switches itself; every other glEnable name is a fixed-function switch the
// layer records (GL_TEXTURE_2D decides the shader variant; lighting, alpha test and the rest are never on).
static const GLenum ffglDriverSwitches[] = {GL_BLEND,        GL_CULL_FACE,       GL_DEPTH_TEST,
                                            GL_DITHER,       GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE,
                                            GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST};

// The product of projection and modelview is formed on the CPU, as the driver's fixed function forms it, so
// positions round the same way.
static const char ffglVertexShader[] =
    "layout(location = 0) in vec4 a_position;\n"
    "layout(location = 1) in vec4 a_colour;\n"
    "layout(location = 2) in vec2 a_texcoord;\n"
    "uniform mat4 u_mvp;\n"
    "out vec4 v_colour;\n"
    "out vec2 v_texcoord;\n"
    "void main() {\n"
    "    gl_Position = u_mvp * a_position;\n"
    "    v_colour = clamp(a_colour, 0.0, 1.0);\n"
    "    v_texcoord = a_texcoord;\n"
    "}\n";

// Used when ffglTexturing says no. None of the three shader texts has a #version line: ffglCompile
// puts it in front, so one text serves both GLSL ES 3.00 and GLSL 3.30.
static const char ffglPlainShader[] =
    "precision highp float;\n"
    "in vec4 v_colour;\n"
    "in vec2 v_texcoord;\n"
    "out vec4 o_colour;\n"
    "void main() { o_colour = v_colour; }\n";

// A sampler is lowp unless said otherwise, and a lowp texel may come back as a half float: a modulated texel would
// then round differently from the fixed function's.
static const char ffglTexturedShader[] =
    "precision highp float;\n"
    "precision highp sampler2D;\n"
    "uniform sampler2D u_texture;\n"
    "in vec4 v_colour;\n"
    "in vec2 v_texcoord;\n"
    "out vec4 o_colour;\n"
    "void main() { o_colour = v_colour * texture(u_texture, v_texcoord); }\n";

// Besides being the starting matrix, this is what ffglTextureMatrix compares against byte by byte,
// and what ffglDraw sends when the vertices are already in clip space.
static const float ffglIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
static const double FFGL_PI = 3.14159265358979323846;  // M_PI is not in every C library

/* ---- matrices (column-major, as GL keeps them) ---- */

// out = a * b; out may be a or b.
static void ffglMultiply(float out[16], const float a[16], const float b[16]) {
    // The product is collected here first because writing to out directly would overwrite factors
    // still to be read when out is a or b.
    float r[16];
    // Row and column live at col * 4 + row. So r[13], row 1 of column 3, is a[1]*b[12] +
    // a[5]*b[13] + a[9]*b[14] + a[13]*b[15].
    for (int32 col = 0; col < 4; col++)
        for (int32 row = 0; row < 4; row++)
            r[col * 4 + row] = a[row] * b[col * 4] + a[4 + row] * b[col * 4 + 1] + a[8 + row] * b[col * 4 + 2] +
                               a[12 + row] * b[col * 4 + 3];
    memcpy(out, r, sizeof(r));
}

// Matrix times column vector. The result goes through a temporary, so in and out may be the same
// array; ffglWideLines and ffglTextureMatrix both call it that way.
static void ffglTransform(const float m[16], const float in[4], float out[4]) {
    float r[4];
    for (int32 row = 0; row < 4; row++)
        r[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
    memcpy(out, r, sizeof(r));
}

/* ---- contexts ---- */

static void ffglResetContext(ffgl_context_t *c, void *handle) {
    // Touches the record only and makes no driver call: the names of the GL objects stay as they
    // were, so whoever wants them deleted has to do it before. A null handle marks the slot as
    // free for ffglContext.
    c->handle = handle;
    // Makes the next ffglMake build programs, buffer and vertex array anew.
    c->made = false;
    for (ffgl_stack_t &stack : c->stacks) {
        stack.depth = 0;
        memcpy(stack.matrix[0], ffglIdentity, sizeof(ffglIdentity));
    }
    c->mode = FFGL_MODELVIEW;
    c->colour[0] = c->colour[1] = c->colour[2] = c->colour[3] = 1.0f;
    c->texcoord[0] = c->texcoord[1] = 0.0f;
    c->switchCount = 0;
    c->lineWidth = 1.0f;
    c->upperLeft = false;
    c->packAlignment = c->unpackAlignment = 4;
    c->boundTexture = 0;
    c->inBegin = false;
    c->positions = c->colours = c->texcoords = ffgl_array_t{};
    c->gathered.clear();
    c->drawn.clear();
}

// The record of the current context (a new one starts with GL's defaults); null without a context.
static ffgl_context_t *ffglContext(void) {
    // Before ffglStart has succeeded there is no function to ask, and the null returned here makes
    // the entry points that need a context do nothing.
    void *handle = ffgl.current != nullptr ? ffgl.current() : nullptr;
    if (handle == nullptr) return nullptr;
    // The usual case, one context used over and over, ends here without a search.
    // ffglForgetContext clears the pointer so that it cannot outlive its record.
    if (ffgl.last != nullptr && ffgl.last->handle == handle) return ffgl.last;
    ffgl_context_t *free = nullptr;
    // The search goes on after a free slot is found, because the record wanted may stand behind
    // it; stopping early would give one context two records.
    for (ffgl_context_t &c : ffgl.contexts) {
        if (c.handle == handle) return ffgl.last = &c;
        if (c.handle == nullptr && free == nullptr) free = &c;
    }
    if (free == nullptr) {
        SYS_MSG(2, "ffgl", "more than %d GL contexts at once: the oldest record is reused\n", FFGL_CONTEXTS_MAX);
        // With every slot taken it is slot 0 that gives way, and the reset below drops the
        // matrices, arrays and switches it held.
        free = &ffgl.contexts[0];
    }
    ffglResetContext(free, handle);
    return ffgl.last = free;
}

// Compiles one stage. A failure is only logged and the shader is returned all the same; it then
// shows up as a failed link in ffglLink, which is what ffglMake checks.
static GLuint ffglCompile(GLenum kind, const char *body) {
    const char *version = ffgl.es ? "#version 300 es\n" : "#version 330 core\n";
    // GLSL wants the version directive before anything else, so it is passed as the first of the
    // two source strings.
    const char *parts[2] = {version, body};
    GLuint shader = ffgl.gl.glCreateShader(kind);
    ffgl.gl.glShaderSource(shader, 2, parts, nullptr);
    ffgl.gl.glCompileShader(shader);
    GLint ok = 0;
    ffgl.gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[1024] = "";
        ffgl.gl.glGetShaderInfoLog(shader, sizeof(text), nullptr, text);
        SYS_MSG(2, "ffgl", "shader does not compile: %s\n", text);
    }
    return shader;
}

// Returns 0 when the program does not link, and no half-made program is left behind. ffglMake and
// ffglDraw rely on 0 meaning that there is nothing to draw with.
static GLuint ffglLink(GLuint vertex, GLuint fragment) {
    GLuint program = ffgl.gl.glCreateProgram();
    ffgl.gl.glAttachShader(program, vertex);
    ffgl.gl.glAttachShader(program, fragment);
    ffgl.gl.glLinkProgram(program);
    GLint ok = 0;
    ffgl.gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[1024] = "";
        ffgl.gl.glGetProgramInfoLog(program, sizeof(text), nullptr, text);
        SYS_MSG(2, "ffgl", "shader program does not link: %s\n", text);
        ffgl.gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The context's programs, vertex buffer and vertex array; false when the shaders cannot be made.
static bool ffglMake(ffgl_context_t *c) {
    // A context tries only once. After a failed attempt the zero program names give false here, so
    // the shaders are not compiled and the errors not logged again with each draw.
    if (c->made) return c->program[FFGL_PLAIN] != 0 && c->program[FFGL_TEXTURED] != 0;
    c->made = true;
    GLuint vertex = ffglCompile(GL_VERTEX_SHADER, ffglVertexShader);
    GLuint plain = ffglCompile(GL_FRAGMENT_SHADER, ffglPlainShader);
    GLuint textured = ffglCompile(GL_FRAGMENT_SHADER, ffglTexturedShader);
    c->program[FFGL_PLAIN] = ffglLink(vertex, plain);
    c->program[FFGL_TEXTURED] = ffglLink(vertex, textured);
    // The programs keep the attached shaders alive: deleting only marks them, and they go when the
    // programs go.
    ffgl.gl.glDeleteShader(vertex);
    ffgl.gl.glDeleteShader(plain);
    ffgl.gl.glDeleteShader(textured);
    // A failed program is skipped. The plain program has no u_texture, so its textureLocation
    // comes back as -1 and is not used.
    for (int32 p = 0; p < FFGL_PROGRAMS; p++) {
        if (c->program[p] == 0) continue;
        c->mvpLocation[p] = ffgl.gl.glGetUniformLocation(c->program[p], "u_mvp");
        c->textureLocation[p] = ffgl.gl.glGetUniformLocation(c->program[p], "u_texture");
    }
    if (c->program[FFGL_TEXTURED] != 0) {
        // glUniform1i works on the program in use, hence the glUseProgram first. The value stays
        // with the program, so texture unit 0 has to be set only this once.
        ffgl.gl.glUseProgram(c->program[FFGL_TEXTURED]);
        ffgl.gl.glUniform1i(c->textureLocation[FFGL_TEXTURED], 0);
    }
    ffgl.gl.glGenVertexArrays(1, &c->vao);
    // The vertex array object records the attribute layout set below, together with the buffer
    // bound at each glVertexAttribPointer call. That is why both are bound first, and why ffglDraw
    // can bind the object and refill the buffer without describing the layout again.
    ffgl.gl.glBindVertexArray(c->vao);
    ffgl.gl.glGenBuffers(1, &c->buffer);
    ffgl.gl.glBindBuffer(GL_ARRAY_BUFFER, c->buffer);
    const GLsizei stride = sizeof(ffgl_vertex_t);
    // Locations 0, 1 and 2 must match the layout numbers in ffglVertexShader.
    ffgl.gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(ffgl_vertex_t, position));
    ffgl.gl.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(ffgl_vertex_t, colour));
    ffgl.gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (const void *)offsetof(ffgl_vertex_t, texcoord));
    for (GLuint a = 0; a < 3; a++) ffgl.gl.glEnableVertexAttribArray(a);
    // Used by ffglGetTexImage alone; drawing does not need it.
    ffgl.gl.glGenFramebuffers(1, &c->readFramebuffer);
    return c->program[FFGL_PLAIN] != 0 && c->program[FFGL_TEXTURED] != 0;
}

/* ---- switches ---- */

static bool ffglDriverSwitch(GLenum cap) {
    // Decides who owns a capability: true sends it to the driver, false keeps it in the context's
    // own table of switches.
    for (GLenum known : ffglDriverSwitches)
        if (known == cap) return true;
    return false;
}

// Changes the entry for a name or appends one. When FFGL_SWITCHES_MAX different names are recorded
// already, a new one is dropped and ffglSwitch goes on reporting it as off.
static void ffglSetSwitch(ffgl_context_t *c, GLenum cap, bool on) {
    for (int32 i = 0; i < c->switchCount; i++)
        if (c->switches[i].cap == cap) {
            c->switches[i].on = on;
            return;
        }
    if (c->switchCount < FFGL_SWITCHES_MAX) c->switches[c->switchCount++] = {cap, on};
}

// A name that was not set before counts as off, so a new context starts with GL_TEXTURE_2D
// disabled.
static bool ffglSwitch(const ffgl_context_t *c, GLenum cap) {
    for (int32 i = 0; i < c->switchCount; i++)
        if (c->switches[i].cap == cap) return c->switches[i].on;
    return false;
}

/* ---- textures ---- */

static ffgl_texture_t *ffglTexture(GLuint name) {
    // Name 0 is GL's default texture; it gets no record, so callers have to test for null. The map
    // is shared by all contexts, unlike the binding, which is kept per context.
    if (name == 0) return nullptr;
    return &ffgl.textures[name];  // a texture first met here starts with no levels
}

// Whether the fixed function would texture: GL_TEXTURE_2D is on and the bound texture has a level 0 (an
// incomplete texture switches texturing off instead of sampling black).
static bool ffglTexturing(const ffgl_context_t *c) {
    if (!ffglSwitch(c, GL_TEXTURE_2D) || c->boundTexture == 0) return false;
    // A plain find, because asking must not create a record as ffglTexture would.
    auto found = ffgl.textures.find(c->boundTexture);
    return found != ffgl.textures.end() && found->second.size[0][0] > 0;
}

// Records the sizes of the levels glGenerateMipmap makes from level 0.
static void ffglGenerateLevels(ffgl_texture_t *texture) {
    // Each side is halved and stops at 1 until both are 1. From 64 x 16 the levels are 32 x 8, 16
    // x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1. Without a recorded level 0 the loop does not run.
    GLint w = texture->size[0][0], h = texture->size[0][1];
    for (int32 level = 1; level < FFGL_LEVELS_MAX && (w > 1 || h > 1); level++) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        texture->size[level][0] = w, texture->size[level][1] = h;
        texture->internal[level] = texture->internal[0];
    }
}

// Called after an upload or a copy into a level. It acts only when level 0 changed and the program
// asked for automatic mipmaps, and it must run after the new size is recorded, because
// ffglGenerateLevels starts from that size.
static void ffglLevelChanged(ffgl_context_t *c, GLint level) {
    ffgl_texture_t *texture = ffglTexture(c->boundTexture);
    if (texture == nullptr || level != 0 || !texture->generateMipmap) return;
    ffgl.gl.glGenerateMipmap(GL_TEXTURE_2D);
    ffglGenerateLevels(texture);
}

// The base format an internal format stands for: 1 luminance, 2 luminance-alpha, 3 RGB, 4 RGBA, 5 alpha,
// 6 intensity; 0 for a format the layer does not know.
static int32 ffglBaseFormat(GLint internal) {
    // The plain numbers 1 to 4 are the old way of naming an internal format by its count of
    // components. The returned codes are the layer's own and are read back by the second switch in
    // ffglToRGBA.
    switch (internal) {
    case 1: case GL_LUMINANCE: case GL_LUMINANCE4: case GL_LUMINANCE8: case GL_LUMINANCE12: case GL_LUMINANCE16:
        return 1;
    case 2: case GL_LUMINANCE_ALPHA: case GL_LUMINANCE4_ALPHA4: case GL_LUMINANCE8_ALPHA8:
        return 2;
    case 3: case GL_RGB: case GL_RGB4: case GL_RGB5: case GL_RGB8: case GL_R3_G3_B2:
        return 3;
    case 4: case GL_RGBA: case GL_RGBA4: case GL_RGB5_A1: case GL_RGBA8: case GL_RGBA2:
        return 4;
    case GL_ALPHA: case GL_ALPHA4: case GL_ALPHA8:
        return 5;
    case GL_INTENSITY: case GL_INTENSITY4: case GL_INTENSITY8:
        return 6;
    default:
        return 0;
    }
}

// Bytes per pixel of a byte format, 0 for one the layer does not take.
static int32 ffglChannels(GLenum format) {
    // The formats listed are those the two converters can read and write. Every channel counts as
    // one byte, so callers must have checked for GL_UNSIGNED_BYTE before.
    switch (format) {
    case GL_LUMINANCE: case GL_ALPHA: case GL_RED: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: case GL_BGR: return 3;
    case GL_RGBA: case GL_BGRA: return 4;
    default: return 0;
    }
}

static size_t ffglRowBytes(GLsizei width, int32 channels, GLint alignment) {
    // Length of a row with its padding. Three RGB pixels are 9 bytes: 9 at alignment 1, 12 at 4,
    // 16 at 8. A value that GL does not allow counts as 4.
    size_t row = (size_t)width * (size_t)channels;
    size_t align = alignment == 1 || alignment == 2 || alignment == 8 ? (size_t)alignment : 4;
    return (row + align - 1) / align * align;
}

// Pixels of a byte format, rows padded to the unpack alignment, into RGBA as a texture of the internal format
// keeps them (luminance takes red, RGB gets an opaque alpha, ...). False for a format the layer does not know.
static bool ffglToRGBA(GLint internal, GLenum format, GLsizei width, GLsizei height, const void *pixels,
                       GLint alignment, std::vector<uint8> *out) {
    // Works in two steps per pixel: the first switch reads the program's format into r, g, b, a,
    // the second stores what the base format keeps. BGR bytes 10, 20, 30 become 30, 20, 10, 255
    // for internal format 3 and 30, 30, 30, 255 for internal format 1.
    int32 base = ffglBaseFormat(internal), channels = ffglChannels(format);
    if (base == 0 || channels == 0 || width < 0 || height < 0) return false;
    out->resize((size_t)width * (size_t)height * 4);
    size_t row = ffglRowBytes(width, channels, alignment);
    for (GLsizei y = 0; y < height; y++) {
        // The source steps by padded rows, while the output rows are packed without gaps.
        const uint8 *in = (const uint8 *)pixels + row * (size_t)y;
        uint8 *to = out->data() + (size_t)y * (size_t)width * 4;
        for (GLsizei x = 0; x < width; x++, in += channels, to += 4) {
            uint8 r, g, b, a = 255;
            switch (format) {
            case GL_LUMINANCE: case GL_RED: r = g = b = in[0]; break;
            case GL_ALPHA: r = g = b = 0, a = in[0]; break;
            case GL_LUMINANCE_ALPHA: r = g = b = in[0], a = in[1]; break;
            case GL_BGR: r = in[2], g = in[1], b = in[0]; break;
            case GL_BGRA: r = in[2], g = in[1], b = in[0], a = in[3]; break;
            default: r = in[0], g = in[1], b = in[2], a = channels == 4 ? in[3] : 255; break;
            }
            switch (base) {
            case 1: to[0] = to[1] = to[2] = r, to[3] = 255; break;
            case 2: to[0] = to[1] = to[2] = r, to[3] = a; break;
            case 3: to[0] = r, to[1] = g, to[2] = b, to[3] = 255; break;
            case 5: to[0] = to[1] = to[2] = 0, to[3] = a; break;
            case 6: to[0] = to[1] = to[2] = to[3] = r; break;
            default: to[0] = r, to[1] = g, to[2] = b, to[3] = a; break;
            }
        }
    }
    return true;
}

// One RGBA level into the bound texture, recorded with the internal format the program asked for.
static void ffglStoreLevel(ffgl_context_t *c, GLint level, GLint internal, GLsizei width, GLsizei height,
                           const void *rgba) {
    // The driver gets RGBA8 whatever the program asked for, and rows of four-byte pixels need no
    // padding at its alignment of 4. A null rgba only reserves the storage.
    ffgl.gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    ffgl_texture_t *texture = ffglTexture(c->boundTexture);
    // The driver has been called by now and judges the level itself; this test only keeps the size
    // table from being written outside its range.
    if (texture == nullptr || level < 0 || level >= FFGL_LEVELS_MAX) return;
    texture->size[level][0] = width, texture->size[level][1] = height;
    texture->internal[level] = internal;
}

// RGBA rows read from the driver into the program's format and pack alignment.
static bool ffglFromRGBA(const uint8 *rgba, GLsizei width, GLsizei height, GLenum format, GLint alignment,
                         void *pixels) {
    // The way back from ffglToRGBA, for glGetTexImage and glReadPixels. Luminance takes the red
    // channel alone, not a weighted sum. Padding bytes at the end of a row are left untouched in
    // the caller's memory. An unknown format gives false before anything is written.
    int32 channels = ffglChannels(format);
    if (channels == 0) return false;
    size_t row = ffglRowBytes(width, channels, alignment);
    for (GLsizei y = 0; y < height; y++) {
        const uint8 *in = rgba + (size_t)y * (size_t)width * 4;
        uint8 *to = (uint8 *)pixels + row * (size_t)y;
        for (GLsizei x = 0; x < width; x++, in += 4, to += channels) {
            switch (format) {
            case GL_LUMINANCE: case GL_RED: to[0] = in[0]; break;
            case GL_ALPHA: to[0] = in[3]; break;
            case GL_LUMINANCE_ALPHA: to[0] = in[0], to[1] = in[3]; break;
            case GL_BGR: to[0] = in[2], to[1] = in[1], to[2] = in[0]; break;
            case GL_BGRA: to[0] = in[2], to[1] = in[1], to[2] = in[0], to[3] = in[3]; break;
            // RGB and RGBA stand in the same order as the source, so the first 3 or 4 bytes are
            // simply copied.
            default: memcpy(to, in, (size_t)channels); break;
            }
        }
    }
    return true;
}

/* ---- drawing ---- */

// Appends the triangles of a wide line from a to b: the line's clip-space ends moved half the width up and
// down (a line nearer horizontal) or left and right, so the quad is as wide in pixels as the line.
static void ffglWideSegment(ffgl_context_t *c, ffgl_vertex_t a, ffgl_vertex_t b, const GLint viewport[4]) {
    // In clip space a point is in front of the near plane when z + w >= 0, so these sums are
    // signed distances to it. Both ends are passed by value because the cut below may replace one
    // of them.
    float near_a = a.position[2] + a.position[3], near_b = b.position[2] + b.position[3];
    if (near_a < 0 && near_b < 0) return;  // behind the near plane
    if (near_a < 0 || near_b < 0) {        // cut at the near plane
        // The fraction of the way from a to b at which z + w is zero. With distances -1 and 3 it
        // is -1 / (-1 - 3) = 0.25, a quarter of the way from a.
        float t = near_a / (near_a - near_b);
        ffgl_vertex_t cut;
        // Treats the vertex as a plain row of floats, so position, colour and texture coordinate
        // are all interpolated in one loop. This holds only while ffgl_vertex_t contains nothing
        // but floats.
        float *from = (float *)&a, *to = (float *)&b, *into = (float *)&cut;
        for (size_t i = 0; i < sizeof(ffgl_vertex_t) / sizeof(float); i++) into[i] = from[i] + (to[i] - from[i]) * t;
        (near_a < 0 ? a : b) = cut;
    }
    // Both ends are divided by w and the width by the viewport size below, so none of these may be
    // zero or less.
    if (a.position[3] <= 0 || b.position[3] <= 0 || viewport[2] <= 0 || viewport[3] <= 0) return;
    // The viewport size turns the differences into a common pixel scale. They are twice the
    // distance in pixels, which does not matter since they are only compared with each other.
    float dx = (a.position[0] / a.position[3] - b.position[0] / b.position[3]) * (float)viewport[2];
    float dy = (a.position[1] / a.position[3] - b.position[1] / b.position[3]) * (float)viewport[3];
    int32 axis = fabsf(dx) >= fabsf(dy) ? 1 : 0;  // the coordinate the width is added to
    float half = c->lineWidth / (float)viewport[2 + axis];  // half the width in normalised coordinates
    ffgl_vertex_t corners[4] = {a, a, b, b};
    // The offset is multiplied by w because the division by w comes after the vertex shader; the
    // line thus keeps its width on the screen at any depth.
    corners[0].position[axis] -= half * a.position[3];
    corners[1].position[axis] += half * a.position[3];
    corners[2].position[axis] -= half * b.position[3];
    corners[3].position[axis] += half * b.position[3];
    // Corners 0 and 1 lie at a, 2 and 3 at b. The triangles 0 2 3 and 0 3 1 share the diagonal
    // from 0 to 3.
    static const int32 order[6] = {0, 2, 3, 0, 3, 1};
    for (int32 i : order) c->drawn.push_back(corners[i]);
}

// The gathered line vertices as segments in clip space (the matrices applied here), drawn as quads.
static void ffglWideLines(ffgl_context_t *c, GLenum mode, const float matrix[16]) {
    GLint viewport[4] = {0, 0, 0, 0};
    ffgl.gl.glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<ffgl_vertex_t> &v = c->gathered;
    // Overwrites the gathered vertices with their clip-space positions. That is allowed because
    // each draw gathers its vertices afresh.
    for (ffgl_vertex_t &vertex : v) ffglTransform(matrix, vertex.position, vertex.position);
    size_t n = v.size();
    // Vertices are taken in pairs and an odd last one is dropped: five vertices make two segments.
    if (mode == GL_LINES) {
        for (size_t i = 0; i + 1 < n; i += 2) ffglWideSegment(c, v[i], v[i + 1], viewport);
    } else {
        // Written as i + 1 < n because n - 1 would wrap round for an empty list.
        for (size_t i = 0; i + 1 < n; i++) ffglWideSegment(c, v[i], v[i + 1], viewport);
        // With only two vertices the closing segment would draw the same line a second time, which
        // blending would show.
        if (mode == GL_LINE_LOOP && n > 2) ffglWideSegment(c, v[n - 1], v[0], viewport);
    }
}

// The gathered vertices in a mode the driver draws; returns that mode.
static GLenum ffglConvert(ffgl_context_t *c, GLenum mode) {
    // Copies into drawn rather than changing gathered. Quads need a new order of vertices, while
    // the other modes keep theirs and at most change their name.
    std::vector<ffgl_vertex_t> &v = c->gathered, &out = c->drawn;
    out.clear();
    switch (mode) {
    case GL_QUADS:
        // Corners 0 1 2 3 become the triangles 0 1 2 and 0 2 3, so four vertices turn into six.
        // Vertices left over after the last whole quad are dropped.
        for (size_t i = 0; i + 3 < v.size(); i += 4) {
            static const int32 order[6] = {0, 1, 2, 0, 2, 3};
            for (int32 k : order) out.push_back(v[i + k]);
        }
        return GL_TRIANGLES;
    case GL_QUAD_STRIP:
        // A quad strip lists its vertices in the order a triangle strip needs. An odd last vertex
        // completes no quad and is cut off: seven vertices become six.
        out.assign(v.begin(), v.end() - (v.size() % 2));
        return GL_TRIANGLE_STRIP;
    case GL_POLYGON:
        out.assign(v.begin(), v.end());
        return GL_TRIANGLE_FAN;
    default:
        out.assign(v.begin(), v.end());
        return mode;
    }
}

// The texture matrix, when it is not the identity, applied to the gathered texture coordinates.
static void ffglTextureMatrix(ffgl_context_t *c) {
    // The shaders know no texture matrix, so it is applied here. Only s and t of the result are
    // kept.
    const float *m = c->stacks[FFGL_TEXTURE].matrix[c->stacks[FFGL_TEXTURE].depth];
    if (memcmp(m, ffglIdentity, sizeof(ffglIdentity)) == 0) return;
    for (ffgl_vertex_t &v : c->gathered) {
        float st[4] = {v.texcoord[0], v.texcoord[1], 0.0f, 1.0f};
        ffglTransform(m, st, st);
        v.texcoord[0] = st[0], v.texcoord[1] = st[1];
    }
}

// Draws the gathered vertices with the current matrices, colour and texture.
static void ffglDraw(ffgl_context_t *c, GLenum mode) {
    // The common end of immediate mode and the client arrays. The order is matrices, texture
    // coordinates, conversion of the primitive, choice of program, then upload and draw. Nothing
    // is drawn without vertices or when the shaders could not be made.
    if (c->gathered.empty() || !ffglMake(c)) return;
    float projection[16], mvp[16];
    // A copy, because turning y over must not change the matrix on the program's stack.
    memcpy(projection, c->stacks[FFGL_PROJECTION].matrix[c->stacks[FFGL_PROJECTION].depth], sizeof(projection));
    if (c->upperLeft)  // the origin at the upper left: y turned over after the projection
        for (int32 col = 0; col < 4; col++) projection[col * 4 + 1] = -projection[col * 4 + 1];
    ffglMultiply(mvp, projection, c->stacks[FFGL_MODELVIEW].matrix[c->stacks[FFGL_MODELVIEW].depth]);
    // Changes the gathered vertices in place, so it may run only once per draw.
    ffglTextureMatrix(c);
    // Lines of width 1 or less are left to the driver as lines; wider ones become triangles.
    bool wide = (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) && c->lineWidth > 1.0f;
    GLenum drawMode;
    if (wide) {  // the quads are made in clip space: drawn with no further transformation
        c->drawn.clear();
        ffglWideLines(c, mode, mvp);
        memcpy(mvp, ffglIdentity, sizeof(ffglIdentity));
        drawMode = GL_TRIANGLES;
    } else {
        drawMode = ffglConvert(c, mode);
    }
    // Too few vertices for one primitive, such as three for a quad, or wide lines wholly behind
    // the near plane, leave nothing to upload.
    if (c->drawn.empty()) return;
    // Decided at draw time, since the switch, the binding and the level 0 of the texture may all
    // change between two draws.
    int32 variant = ffglTexturing(c) ? FFGL_TEXTURED : FFGL_PLAIN;
    ffgl.gl.glUseProgram(c->program[variant]);
    ffgl.gl.glUniformMatrix4fv(c->mvpLocation[variant], 1, GL_FALSE, mvp);
    ffgl.gl.glBindVertexArray(c->vao);
    ffgl.gl.glBindBuffer(GL_ARRAY_BUFFER, c->buffer);
    // New contents are given with glBufferData for each draw, so the driver can hand out fresh
    // storage instead of waiting for an earlier draw that still reads the old one.
    ffgl.gl.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(c->drawn.size() * sizeof(ffgl_vertex_t)), c->drawn.data(),
                         GL_STREAM_DRAW);
    ffgl.gl.glDrawArrays(drawMode, 0, (GLsizei)c->drawn.size());
}

// A vertex takes the colour and texture coordinate current at this moment, so calls that set them
// must come before it. Outside glBegin and glEnd it is ignored.
static void ffglVertex(float x, float y, float z) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr || !c->inBegin) return;
    ffgl_vertex_t v = {{x, y, z, 1.0f}, {c->colour[0], c->colour[1], c->colour[2], c->colour[3]},
                       {c->texcoord[0], c->texcoord[1]}};
    c->gathered.push_back(v);
}

// Element i of a client array as floats (integer colours scaled to 0..1); false when the type is unknown.
static bool ffglFetch(const ffgl_array_t &array, GLint i, bool normalised, float out[4]) {
    // Writes only as many values as the array has components and leaves the rest of out alone, so
    // callers must fill in defaults first. A stride of 0 means packed: with 3 floats element 5
    // starts at byte 60.
    if (array.type == GL_FLOAT) {  // what the program's arrays hold: copied as they are
        size_t count = (size_t)(array.size < 4 ? array.size : 4);
        size_t stride = array.stride > 0 ? (size_t)array.stride : sizeof(float) * (size_t)array.size;
        memcpy(out, (const uint8 *)array.pointer + stride * (size_t)i, sizeof(float) * count);
        return true;
    }
    // The scale is the largest value of each integer type, the one that maps to 1.0.
    static const struct { GLenum type; int32 bytes; float scale; } types[] = {
        {GL_FLOAT, 4, 1.0f},         {GL_DOUBLE, 8, 1.0f},         {GL_INT, 4, 2147483647.0f},
        {GL_UNSIGNED_INT, 4, 4294967295.0f}, {GL_SHORT, 2, 32767.0f}, {GL_UNSIGNED_SHORT, 2, 65535.0f},
        {GL_BYTE, 1, 127.0f},        {GL_UNSIGNED_BYTE, 1, 255.0f},
    };
    for (const auto &t : types) {
        if (t.type != array.type) continue;
        size_t stride = array.stride > 0 ? (size_t)array.stride : (size_t)(t.bytes * array.size);
        const uint8 *p = (const uint8 *)array.pointer + stride * (size_t)i;
        // Values are taken out with memcpy because a client's stride may place them at addresses
        // not aligned for their type.
        for (GLint k = 0; k < array.size && k < 4; k++, p += t.bytes) {
            float value;
            switch (t.type) {
            case GL_FLOAT: { float f; memcpy(&f, p, 4); value = f; break; }
            case GL_DOUBLE: { double d; memcpy(&d, p, 8); value = (float)d; break; }
            case GL_INT: { int32_t n; memcpy(&n, p, 4); value = (float)n; break; }
            case GL_UNSIGNED_INT: { uint32_t n; memcpy(&n, p, 4); value = (float)n; break; }
            case GL_SHORT: { int16_t n; memcpy(&n, p, 2); value = (float)n; break; }
            case GL_UNSIGNED_SHORT: { uint16_t n; memcpy(&n, p, 2); value = (float)n; break; }
            case GL_BYTE: value = (float)(int8_t)*p; break;
            default: value = (float)*p; break;
            }
            // Only colours are asked for normalised: an unsigned byte 128 becomes 128 / 255, about
            // 0.502. Positions and texture coordinates keep their integer value.
            out[k] = normalised && t.type != GL_FLOAT && t.type != GL_DOUBLE ? value / t.scale : value;
        }
        return true;
    }
    // Here out is untouched, so the caller's defaults still stand.
    return false;
}

// Gathers element i of the enabled client arrays as one vertex.
static void ffglGatherElement(ffgl_context_t *c, GLint i) {
    // Begins with z = 0, w = 1 and the current colour and texture coordinate. A position array of
    // two components and arrays that are disabled thus fall back to these values.
    ffgl_vertex_t v = {{0, 0, 0, 1}, {c->colour[0], c->colour[1], c->colour[2], c->colour[3]},
                       {c->texcoord[0], c->texcoord[1]}};
    // Without a readable position the vertex is left out altogether, while an unreadable colour or
    // texture coordinate keeps its default.
    if (!ffglFetch(c->positions, i, false, v.position)) return;
    if (c->colours.enabled) ffglFetch(c->colours, i, true, v.colour);
    float st[4] = {v.texcoord[0], v.texcoord[1], 0, 1};
    if (c->texcoords.enabled && ffglFetch(c->texcoords, i, false, st)) v.texcoord[0] = st[0], v.texcoord[1] = st[1];
    c->gathered.push_back(v);
}

/* ---- GL: switches, state ---- */

static void APIENTRY ffglEnable(GLenum cap) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    // Fixed-function names must not reach the driver: a core profile or OpenGL ES does not know
    // them and would raise an error.
    if (ffglDriverSwitch(cap)) ffgl.gl.glEnable(cap);
    else ffglSetSwitch(c, cap, true);
}

static void APIENTRY ffglDisable(GLenum cap) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    if (ffglDriverSwitch(cap)) ffgl.gl.glDisable(cap);
    else ffglSetSwitch(c, cap, false);
}

static GLboolean APIENTRY ffglIsEnabled(GLenum cap) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return GL_FALSE;
    // Each question goes to whoever ffglEnable gave the switch to, so the two must use the same
    // test.
    if (ffglDriverSwitch(cap)) return ffgl.gl.glIsEnabled(cap);
    return ffglSwitch(c, cap) ? GL_TRUE : GL_FALSE;
}

static void APIENTRY ffglHint(GLenum target, GLenum mode) {
    // Hints for the fixed function, such as perspective correction, are dropped without an error,
    // since these drivers may not accept them.
    if (target == GL_GENERATE_MIPMAP_HINT || target == GL_FRAGMENT_SHADER_DERIVATIVE_HINT) ffgl.gl.glHint(target, mode);
}

static void APIENTRY ffglShadeModel(GLenum) {}  // always smooth: no caller asks for flat shading

// Only remembered: the driver's own line width is not set, and ffglDraw builds wide lines from
// triangles. Zero and negative widths leave the old value in place.
static void APIENTRY ffglLineWidth(GLfloat width) {
    ffgl_context_t *c = ffglContext();
    if (c != nullptr && width > 0) c->lineWidth = width;
}

static void APIENTRY ffglPixelStorei(GLenum name, GLint value) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    // The layer converts every upload and read-back itself: the driver keeps its own alignment of 4.
    if (name == GL_PACK_ALIGNMENT) c->packAlignment = value;
    else if (name == GL_UNPACK_ALIGNMENT) c->unpackAlignment = value;
    else ffgl.gl.glPixelStorei(name, value);
}

static GLenum APIENTRY ffglGetError(void) {
    // The layer's own error comes before the driver's, and reading it clears it.
    GLenum own = ffgl.error;
    ffgl.error = GL_NO_ERROR;
    GLenum driver = ffgl.gl.glGetError();
    return own != GL_NO_ERROR ? own : driver;
}

// As in GL, the first error stays until it is read and later ones do not replace it.
static void ffglFail(GLenum error) {
    if (ffgl.error == GL_NO_ERROR) ffgl.error = error;
}

static void APIENTRY ffglClipControl(GLenum origin, GLenum) {
    ffgl_context_t *c = ffglContext();
    // Only the origin is looked at, and no driver call is made: ffglDraw gets the effect by
    // negating y in its copy of the projection.
    if (c != nullptr) c->upperLeft = origin == GL_UPPER_LEFT;
}

/* ---- GL: immediate mode ---- */

static void APIENTRY ffglBegin(GLenum mode) {
    // Nothing reaches the driver until glEnd; the vertices collect in the record. Clearing the
    // vector keeps its memory, so repeated primitives of similar size need no new allocation.
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    c->beginMode = mode;
    c->inBegin = true;
    c->gathered.clear();
}

static void APIENTRY ffglEnd(void) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr || !c->inBegin) return;
    // Lowered before drawing, so a second glEnd without a glBegin does nothing. The matrices used
    // are the ones in force now, not those at glBegin.
    c->inBegin = false;
    ffglDraw(c, c->beginMode);
}

static void APIENTRY ffglVertex2i(GLint x, GLint y) { ffglVertex((float)x, (float)y, 0.0f); }
static void APIENTRY ffglVertex2f(GLfloat x, GLfloat y) { ffglVertex(x, y, 0.0f); }
static void APIENTRY ffglVertex3f(GLfloat x, GLfloat y, GLfloat z) { ffglVertex(x, y, z); }

// Values are stored without clamping; the vertex shader clamps them to 0..1.
static void ffglSetColour(float r, float g, float b, float a) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    c->colour[0] = r, c->colour[1] = g, c->colour[2] = b, c->colour[3] = a;
}

static void APIENTRY ffglColor3f(GLfloat r, GLfloat g, GLfloat b) { ffglSetColour(r, g, b, 1.0f); }
static void APIENTRY ffglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { ffglSetColour(r, g, b, a); }
// Bytes map to 0..1 through 255: 255 gives 1.0 and 51 gives 0.2. The forms with three components
// set alpha to 1.
static void APIENTRY ffglColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    ffglSetColour(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}
static void APIENTRY ffglColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    ffglSetColour(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

static void APIENTRY ffglTexCoord2f(GLfloat s, GLfloat t) {
    ffgl_context_t *c = ffglContext();
    if (c != nullptr) c->texcoord[0] = s, c->texcoord[1] = t;
}

static void APIENTRY ffglNormal3f(GLfloat, GLfloat, GLfloat) {}  // lighting is never on

/* ---- GL: client arrays ---- */

static ffgl_array_t *ffglArray(ffgl_context_t *c, GLenum kind) {
    // The three arrays the layer supports. For any other kind the callers get null and ignore the
    // request without an error.
    switch (kind) {
    case GL_VERTEX_ARRAY: return &c->positions;
    case GL_COLOR_ARRAY: return &c->colours;
    case GL_TEXTURE_COORD_ARRAY: return &c->texcoords;
    default: return nullptr;
    }
}

static void APIENTRY ffglEnableClientState(GLenum kind) {
    ffgl_context_t *c = ffglContext();
    ffgl_array_t *array = c != nullptr ? ffglArray(c, kind) : nullptr;
    if (array != nullptr) array->enabled = true;
}

static void APIENTRY ffglDisableClientState(GLenum kind) {
    ffgl_context_t *c = ffglContext();
    ffgl_array_t *array = c != nullptr ? ffglArray(c, kind) : nullptr;
    if (array != nullptr) array->enabled = false;
}

static void ffglPointer(GLenum kind, GLint size, GLenum type, GLsizei stride, const void *pointer) {
    ffgl_context_t *c = ffglContext();
    ffgl_array_t *array = c != nullptr ? ffglArray(c, kind) : nullptr;
    if (array == nullptr) return;
    // Enabling and pointing are separate in GL and may come in either order, so the flag has to
    // survive the assignment of the whole record. The pointer is only stored: the data is read
    // when drawing, and must still exist then.
    bool enabled = array->enabled;
    *array = {enabled, size, type, stride, pointer};
}

static void APIENTRY ffglVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
    ffglPointer(GL_VERTEX_ARRAY, size, type, stride, pointer);
}
static void APIENTRY ffglColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
    ffglPointer(GL_COLOR_ARRAY, size, type, stride, pointer);
}
static void APIENTRY ffglTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
    ffglPointer(GL_TEXTURE_COORD_ARRAY, size, type, stride, pointer);
}

static void APIENTRY ffglDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ffgl_context_t *c = ffglContext();
    // Without an enabled position array there is nothing to draw; a negative first or an empty
    // count ends here too.
    if (c == nullptr || !c->positions.enabled || c->positions.pointer == nullptr || first < 0 || count <= 0) return;
    c->gathered.clear();
    // Every element is copied out now, so the program may change or free its arrays as soon as the
    // call returns.
    for (GLint i = first; i < first + count; i++) ffglGatherElement(c, i);
    ffglDraw(c, mode);
}

static void APIENTRY ffglDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
    ffgl_context_t *c = ffglContext();
    // The indices are read from client memory, so a null pointer cannot be used.
    if (c == nullptr || !c->positions.enabled || c->positions.pointer == nullptr || indices == nullptr || count <= 0)
        return;
    c->gathered.clear();
    // Indices are resolved here into a plain list of vertices: a vertex named twice is gathered
    // twice. An unknown index type is noticed at the first index, before anything is gathered, and
    // nothing is drawn.
    for (GLsizei k = 0; k < count; k++) {
        GLint i;
        if (type == GL_UNSIGNED_BYTE) i = ((const GLubyte *)indices)[k];
        else if (type == GL_UNSIGNED_SHORT) i = ((const GLushort *)indices)[k];
        else if (type == GL_UNSIGNED_INT) i = (GLint)((const GLuint *)indices)[k];
        else return ffglFail(GL_INVALID_ENUM);
        ffglGatherElement(c, i);
    }
    ffglDraw(c, mode);
}

/* ---- GL: matrices ---- */

static float *ffglTop(ffgl_context_t *c) {
    // The matrix that the matrix calls work on, in the stack chosen by glMatrixMode. The pointer
    // refers to that slot and no longer to the top after a push, a pop or a change of mode.
    ffgl_stack_t &stack = c->stacks[c->mode];
    return stack.matrix[stack.depth];
}

static void ffglMultiplyTop(const float m[16]) {
    ffgl_context_t *c = ffglContext();
    // The new matrix goes on the right, so the transformation given last is the first to act on a
    // vertex. The top is both factor and result, which ffglMultiply allows.
    if (c != nullptr) ffglMultiply(ffglTop(c), ffglTop(c), m);
}

static void APIENTRY ffglMatrixMode(GLenum mode) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    // An unknown mode records an error and leaves the selected stack as it was.
    if (mode == GL_MODELVIEW) c->mode = FFGL_MODELVIEW;
    else if (mode == GL_PROJECTION) c->mode = FFGL_PROJECTION;
    else if (mode == GL_TEXTURE) c->mode = FFGL_TEXTURE;
    else ffglFail(GL_INVALID_ENUM);
}

static void APIENTRY ffglLoadIdentity(void) {
    ffgl_context_t *c = ffglContext();
    if (c != nullptr) memcpy(ffglTop(c), ffglIdentity, sizeof(ffglIdentity));
}

static void APIENTRY ffglLoadMatrixf(const GLfloat *m) {
    ffgl_context_t *c = ffglContext();
    if (c != nullptr && m != nullptr) memcpy(ffglTop(c), m, sizeof(float) * 16);
}

static void APIENTRY ffglMultMatrixf(const GLfloat *m) {
    if (m != nullptr) ffglMultiplyTop(m);
}

static void APIENTRY ffglPushMatrix(void) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    ffgl_stack_t &stack = c->stacks[c->mode];
    // depth is the index of the top matrix, not a count, so the check is on the slot about to be
    // written. A stack of FFGL_STACK_DEPTH matrices takes one push fewer than that.
    if (stack.depth + 1 >= FFGL_STACK_DEPTH) return ffglFail(GL_STACK_OVERFLOW);
    memcpy(stack.matrix[stack.depth + 1], stack.matrix[stack.depth], sizeof(stack.matrix[0]));
    stack.depth++;
}

static void APIENTRY ffglPopMatrix(void) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    ffgl_stack_t &stack = c->stacks[c->mode];
    // The bottom matrix cannot be popped, so every stack keeps at least one and ffglTop has
    // something to point at.
    if (stack.depth == 0) return ffglFail(GL_STACK_UNDERFLOW);
    stack.depth--;
}

// glOrtho and glFrustum take doubles but form their matrices in float, as the fixed function does, so the
// pictures round alike.
static void APIENTRY ffglOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                               GLdouble zFar) {
    float l = (float)left, r = (float)right, b = (float)bottom, t = (float)top, n = (float)zNear, f = (float)zFar;
    // Compared after the conversion to float, so two doubles that differ but round to the same
    // float are refused too; the divisions below would otherwise be by zero.
    if (l == r || b == t || n == f) return ffglFail(GL_INVALID_VALUE);
    // For left 0, right 800, bottom 600, top 0 the scales are 0.0025 and -1/300 and the offsets -1
    // and 1, so the point (0, 0) lands at (-1, 1), the upper left corner.
    float m[16] = {2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -2.0f / (f - n), 0,
                   -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
    ffglMultiplyTop(m);
}

static void APIENTRY ffglFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                                 GLdouble zFar) {
    float l = (float)left, r = (float)right, b = (float)bottom, t = (float)top, n = (float)zNear, f = (float)zFar;
    // Both plane distances must be positive, as the planes lie in front of the eye.
    if (n <= 0 || f <= 0 || l == r || b == t || n == f) return ffglFail(GL_INVALID_VALUE);
    // The -1 puts the negated eye z into w, which makes the later division a perspective one. With
    // near 1 and far 3 the depth terms are -2 and -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3
    // / 3 = 1.
    float m[16] = {2.0f * n / (r - l), 0, 0, 0, 0, 2.0f * n / (t - b), 0, 0,
                   (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1,
                   0, 0, -(2.0f * f * n) / (f - n), 0};
    ffglMultiplyTop(m);
}

static void APIENTRY ffglTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    // The offsets fill the last column, elements 12 to 14.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    ffglMultiplyTop(m);
}

static void APIENTRY ffglScalef(GLfloat x, GLfloat y, GLfloat z) {
    float m[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
    ffglMultiplyTop(m);
}

static void APIENTRY ffglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    float length = sqrtf(x * x + y * y + z * z);
    // An axis of zero length has no direction: the matrix stays as it is and no error is recorded.
    if (length == 0.0f) return;
    // The formula below holds only for an axis of length 1.
    x /= length, y /= length, z /= length;
    float radians = (float)(angle * (FFGL_PI / 180.0));  // the angle in double, as the fixed function turns it
    float s = sinf(radians), c = cosf(radians), k = 1.0f - c;
    // Written column by column. For 90 degrees about z, c is about 0 and s is 1: the first column
    // becomes (0, 1, 0), so the x axis turns onto the y axis.
    float m[16] = {x * x * k + c,     y * x * k + z * s, x * z * k - y * s, 0,
                   x * y * k - z * s, y * y * k + c,     y * z * k + x * s, 0,
                   x * z * k + y * s, y * z * k - x * s, z * z * k + c,     0,
                   0,                 0,                 0,                 1};
    ffglMultiplyTop(m);
}

/* ---- GL: textures ---- */

static void APIENTRY ffglBindTexture(GLenum target, GLuint texture) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    ffgl.gl.glBindTexture(target, texture);
    // Remembered so that uploads, size queries and ffglTexturing find the texture's record without
    // asking the driver.
    if (target == GL_TEXTURE_2D) c->boundTexture = texture;
}

static void APIENTRY ffglDeleteTextures(GLsizei count, const GLuint *textures) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr || textures == nullptr) return;
    for (GLsizei i = 0; i < count; i++) {
        // The driver may hand out the same name again, and sizes left from the old texture would
        // make ffglTexturing take the new, empty one for ready.
        ffgl.textures.erase(textures[i]);
        // GL itself goes back to texture 0 when the bound texture is deleted; the record follows.
        if (textures[i] == c->boundTexture) c->boundTexture = 0;
    }
    ffgl.gl.glDeleteTextures(count, textures);
}

static void APIENTRY ffglTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
                                    GLint border, GLenum format, GLenum type, const void *pixels) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    if (target != GL_TEXTURE_2D || border != 0 || type != GL_UNSIGNED_BYTE) return ffglFail(GL_INVALID_ENUM);
    std::vector<uint8> rgba;
    // Without pixels ffglToRGBA does not run, so the internal format has to be checked here.
    // Storage is then reserved with undefined contents.
    if (pixels == nullptr) {
        if (ffglBaseFormat(internal) == 0) return ffglFail(GL_INVALID_ENUM);
    } else if (!ffglToRGBA(internal, format, width, height, pixels, c->unpackAlignment, &rgba)) {
        return ffglFail(GL_INVALID_ENUM);
    }
    ffglStoreLevel(c, level, internal, width, height, pixels != nullptr ? rgba.data() : nullptr);
    // Comes after the store, because the mipmap sizes are derived from the level 0 recorded there.
    ffglLevelChanged(c, level);
}

static void APIENTRY ffglCompressedTexImage2D(GLenum target, GLint level, GLenum internal, GLsizei width,
                                              GLsizei height, GLint border, GLsizei size, const void *data) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    // The blocks go to the driver as they are, not through RGBA. The size and the format are still
    // recorded, so that ffglTexturing and the level queries know the texture; automatic mipmaps
    // are not started from here.
    ffgl.gl.glCompressedTexImage2D(target, level, internal, width, height, border, size, data);
    ffgl_texture_t *texture = ffglTexture(c->boundTexture);
    if (texture == nullptr || level < 0 || level >= FFGL_LEVELS_MAX) return;
    texture->size[level][0] = width, texture->size[level][1] = height;
    texture->internal[level] = (GLint)internal;
}

static void APIENTRY ffglTexParameteri(GLenum target, GLenum name, GLint value) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    // Core profiles and OpenGL ES 3.0 have no such parameter, so it becomes a flag in the
    // texture's record. It takes effect at the next change of level 0, not at once.
    if (name == GL_GENERATE_MIPMAP) {
        ffgl_texture_t *texture = ffglTexture(c->boundTexture);
        if (texture != nullptr) texture->generateMipmap = value != 0;
        return;
    }
    bool wrap = name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T;
    // GL_CLAMP is gone from core profiles, and OpenGL ES 3.0 has neither it nor a border mode;
    // clamping to the edge is the nearest mode that both know.
    if (wrap && (value == GL_CLAMP || value == GL_CLAMP_TO_BORDER)) value = GL_CLAMP_TO_EDGE;
    ffgl.gl.glTexParameteri(target, name, value);
}

static void APIENTRY ffglCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                                           GLsizei width, GLsizei height) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    ffgl.gl.glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
    // A copy into part of a level leaves its size alone, so only the smaller levels may need
    // making again.
    ffglLevelChanged(c, level);
}

static void APIENTRY ffglGetTexLevelParameteriv(GLenum, GLint level, GLenum name, GLint *value) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr || value == nullptr) return;
    // Answered from the layer's records, since OpenGL ES 3.0 has no such query. The format
    // reported is the one the program asked for, even where the driver holds RGBA8. An unknown
    // texture, level or name gives 0.
    auto found = ffgl.textures.find(c->boundTexture);
    *value = 0;
    if (found == ffgl.textures.end() || level < 0 || level >= FFGL_LEVELS_MAX) return;
    const ffgl_texture_t &texture = found->second;
    if (name == GL_TEXTURE_WIDTH) *value = texture.size[level][0];
    else if (name == GL_TEXTURE_HEIGHT) *value = texture.size[level][1];
    else if (name == GL_TEXTURE_INTERNAL_FORMAT) *value = texture.size[level][0] > 0 ? texture.internal[level] : 0;
}

// Reads a level of the bound texture: it is attached to the layer's own frame buffer and read from there.
static void APIENTRY ffglGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void *pixels) {
    ffgl_context_t *c = ffglContext();
    // ffglMake is needed here for the frame buffer it creates, even if nothing has been drawn yet.
    if (c == nullptr || pixels == nullptr || !ffglMake(c)) return;
    auto found = ffgl.textures.find(c->boundTexture);
    // The recorded size decides how much is read, so a level without one is refused.
    if (target != GL_TEXTURE_2D || type != GL_UNSIGNED_BYTE || found == ffgl.textures.end() || level < 0 ||
        level >= FFGL_LEVELS_MAX || found->second.size[level][0] <= 0)
        return ffglFail(GL_INVALID_OPERATION);
    GLsizei width = found->second.size[level][0], height = found->second.size[level][1];
    // The program may be reading from a frame buffer of its own, so its binding is kept and put
    // back at the end.
    GLint previous = 0;
    ffgl.gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    ffgl.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, c->readFramebuffer);
    ffgl.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c->boundTexture, level);
    std::vector<uint8> rgba((size_t)width * (size_t)height * 4);
    if (ffgl.gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        ffgl.gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (!ffglFromRGBA(rgba.data(), width, height, format, c->packAlignment, pixels)) ffglFail(GL_INVALID_ENUM);
    } else {
        ffglFail(GL_INVALID_OPERATION);  // a compressed level cannot be read back this way
    }
    // Detached again because a texture still attached to a frame buffer that is not bound would
    // keep its storage after glDeleteTextures.
    ffgl.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    ffgl.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)previous);
}

static void APIENTRY ffglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                    void *pixels) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr || pixels == nullptr || width < 0 || height < 0) return;
    // Other types and formats the layer cannot convert go to the driver as they are, and errors
    // are left to it.
    if (type != GL_UNSIGNED_BYTE || ffglChannels(format) == 0) {
        ffgl.gl.glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    if (format == GL_RGBA || format == GL_BGRA) {  // rows of four bytes need no padding at any alignment
        ffgl.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        if (format == GL_BGRA) {
            uint8 *p = (uint8 *)pixels;
            // Red and blue change places in the caller's own memory, so this path needs no second
            // buffer.
            for (size_t i = 0, n = (size_t)width * (size_t)height; i < n; i++, p += 4) std::swap(p[0], p[2]);
        }
        return;
    }
    // Narrower formats are read as RGBA first, a combination that OpenGL ES accepts for ordinary
    // colour buffers, and then reduced with the program's pack alignment.
    std::vector<uint8> rgba((size_t)width * (size_t)height * 4);
    ffgl.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ffglFromRGBA(rgba.data(), width, height, format, c->packAlignment, pixels);
}

/* ---- GL: extension names of GLES 3 core entry points ---- */

static void APIENTRY ffglGenFramebuffers(GLsizei n, GLuint *ids) { ffgl.gl.glGenFramebuffers(n, ids); }
// Like its neighbours it only passes its arguments on. The functions exist because ffglNames needs
// addresses known at build time, while the driver's pointers are filled in by ffglStart.
static void APIENTRY ffglBindFramebuffer(GLenum target, GLuint id) { ffgl.gl.glBindFramebuffer(target, id); }
static void APIENTRY ffglDeleteFramebuffers(GLsizei n, const GLuint *ids) { ffgl.gl.glDeleteFramebuffers(n, ids); }
static GLenum APIENTRY ffglCheckFramebufferStatus(GLenum target) { return ffgl.gl.glCheckFramebufferStatus(target); }
static void APIENTRY ffglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum kind, GLuint texture,
                                              GLint level) {
    ffgl.gl.glFramebufferTexture2D(target, attachment, kind, texture, level);
}
static void APIENTRY ffglFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum kind, GLuint buffer) {
    ffgl.gl.glFramebufferRenderbuffer(target, attachment, kind, buffer);
}
static void APIENTRY ffglGenRenderbuffers(GLsizei n, GLuint *ids) { ffgl.gl.glGenRenderbuffers(n, ids); }
static void APIENTRY ffglBindRenderbuffer(GLenum target, GLuint id) { ffgl.gl.glBindRenderbuffer(target, id); }
static void APIENTRY ffglDeleteRenderbuffers(GLsizei n, const GLuint *ids) { ffgl.gl.glDeleteRenderbuffers(n, ids); }
static void APIENTRY ffglRenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
    ffgl.gl.glRenderbufferStorage(target, format, width, height);
}
static void APIENTRY ffglBlitFramebuffer(GLint x0, GLint y0, GLint x1, GLint y1, GLint u0, GLint v0, GLint u1,
                                         GLint v1, GLbitfield mask, GLenum filter) {
    ffgl.gl.glBlitFramebuffer(x0, y0, x1, y1, u0, v0, u1, v1, mask, filter);
}
static void APIENTRY ffglGenerateMipmap(GLenum target) {
    ffgl_context_t *c = ffglContext();
    if (c == nullptr) return;
    ffgl.gl.glGenerateMipmap(target);
    // The driver makes the pictures; the sizes have to be recorded here, or
    // ffglGetTexLevelParameteriv would report 0 for the new levels.
    ffgl_texture_t *texture = ffglTexture(c->boundTexture);
    if (texture != nullptr) ffglGenerateLevels(texture);
}
static void APIENTRY ffglActiveTexture(GLenum unit) { ffgl.gl.glActiveTexture(unit); }

/* ---- GLU ---- */

static void ffglMultiplyDouble(const double m[16]) {
    float f[16];
    // The matrix is formed in double and rounded to float only here, once per element.
    for (int32 i = 0; i < 16; i++) f[i] = (float)m[i];
    ffglMultiplyTop(f);
}

static void APIENTRY ffgluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    // fovy is the full vertical angle in degrees, and the formula needs half of it in radians. At
    // 90 degrees the cotangent is 1, so an aspect of 2 gives the scales 0.5 and 1.
    double radians = fovy / 2 * FFGL_PI / 180, depth = zFar - zNear, sine = sin(radians);
    // Input that would divide by zero leaves the current matrix unchanged and records no error.
    if (depth == 0 || sine == 0 || aspect == 0) return;
    double cotangent = cos(radians) / sine;
    double m[16] = {cotangent / aspect, 0, 0, 0, 0, cotangent, 0, 0, 0, 0, -(zFar + zNear) / depth, -1,
                    0, 0, -2 * zNear * zFar / depth, 0};
    ffglMultiplyDouble(m);
}

static void ffglNormalise(float v[3]) {
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector of zero length stays zero instead of turning into NaN.
    if (length == 0.0f) return;
    v[0] /= length, v[1] /= length, v[2] /= length;
}

// out must be neither a nor b, as its elements are written while the inputs are still being read.
static void ffglCross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

static void APIENTRY ffgluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                                 GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    float forward[3] = {(float)(centerX - eyeX), (float)(centerY - eyeY), (float)(centerZ - eyeZ)};
    float up[3] = {(float)upX, (float)upY, (float)upZ}, side[3];
    ffglNormalise(forward);
    ffglCross(forward, up, side);
    ffglNormalise(side);
    // up is worked out again from the other two, so the three axes are at right angles even when
    // the caller's up is not perpendicular to the view.
    ffglCross(side, forward, up);
    // The rows are side, up and the reversed view direction, since the eye looks along negative z.
    float m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                   side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
    ffglMultiplyTop(m);
    // Multiplied in after the rotation, so it acts on vertices before it: the eye is moved to the
    // origin first. With the eye at (0, 0, 5), looking at the origin with y up, the rotation is
    // the identity and the origin ends at z = -5.
    ffglTranslatef((float)-eyeX, (float)-eyeY, (float)-eyeZ);
}

static void APIENTRY ffgluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    ffglOrtho(left, right, bottom, top, -1.0, 1.0);
}

// GLU's rounding of a size to a power of two: to the nearer one, 3 * 2^n rounding up.
static GLint ffglNearestPower(GLint value) {
    // Halves until 1 or 3 is left. 5 goes to 2 and 1 and gives 4; 6 goes to 3 and gives 2 * 4 = 8;
    // 100 ends at 3 after five halvings and gives 128. The value must be at least 1, as 0 would
    // not end the loop; ffgluBuild2DMipmaps checks that.
    GLint power = 1;
    for (;;) {
        if (value == 1) return power;
        if (value == 3) return power * 4;
        value >>= 1;
        power *= 2;
    }
}

// An RGBA picture resampled to another size, each new pixel the area-weighted mean of what it covers.
static void ffglScale(const std::vector<uint8> &in, GLint w, GLint h, std::vector<uint8> *out, GLint nw, GLint nh) {
    out->assign((size_t)nw * (size_t)nh * 4, 0);
    // Old pixels per new pixel. From 3 to 4 pixels it is 0.75, so new pixel 1 covers 0.75 to 1.5:
    // a quarter of old pixel 0 and half of old pixel 1, weighted 1/3 and 2/3.
    double sx = (double)w / nw, sy = (double)h / nh;
    for (GLint j = 0; j < nh; j++) {
        double y0 = j * sy, y1 = y0 + sy;
        for (GLint i = 0; i < nw; i++) {
            double x0 = i * sx, x1 = x0 + sx, sum[4] = {0, 0, 0, 0}, area = 0;
            // The tests against h and w keep rounding in y1 and x1 from reaching past the last row
            // or column.
            for (GLint y = (GLint)y0; y < h && y < y1; y++) {
                double wy = std::min(y1, (double)y + 1) - std::max(y0, (double)y);
                for (GLint x = (GLint)x0; x < w && x < x1; x++) {
                    double weight = (std::min(x1, (double)x + 1) - std::max(x0, (double)x)) * wy;
                    const uint8 *p = &in[((size_t)y * (size_t)w + (size_t)x) * 4];
                    for (int32 k = 0; k < 4; k++) sum[k] += p[k] * weight;
                    area += weight;
                }
            }
            uint8 *to = &(*out)[((size_t)j * (size_t)nw + (size_t)i) * 4];
            // Divided by the area really gathered, so the weights need not add up exactly; the 0.5
            // rounds to the nearest value.
            for (int32 k = 0; k < 4; k++) to[k] = area > 0 ? (uint8)(sum[k] / area + 0.5) : 0;
        }
    }
}

// The next mipmap level as GLU makes it: the rounded mean of each 2 x 2 block, of each pair where one side
// is 1 already.
static void ffglHalve(const std::vector<uint8> &in, GLint w, GLint h, std::vector<uint8> *out) {
    // Must not be called for a 1 x 1 picture: the last branch would read a second row that is not
    // there. ffgluBuild2DMipmaps stops before that.
    GLint nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    out->resize((size_t)nw * (size_t)nh * 4);
    for (GLint j = 0; j < nh; j++)
        for (GLint i = 0; i < nw; i++)
            for (int32 k = 0; k < 4; k++) {
                auto at = [&](GLint x, GLint y) { return (int32)in[((size_t)y * (size_t)w + (size_t)x) * 4 + k]; };
                int32 value;
                // For a block, 2 is added before the division by 4, so a sum of 7 gives 2. A pair
                // is divided without such an addition, so 3 and 4 give 3.
                if (w > 1 && h > 1)
                    value = (at(2 * i, 2 * j) + at(2 * i + 1, 2 * j) + at(2 * i, 2 * j + 1) +
                             at(2 * i + 1, 2 * j + 1) + 2) / 4;
                else if (w > 1)
                    value = (at(2 * i, 0) + at(2 * i + 1, 0)) / 2;
                else
                    value = (at(0, 2 * j) + at(0, 2 * j + 1)) / 2;
                (*out)[((size_t)j * (size_t)nw + (size_t)i) * 4 + k] = (uint8)value;
            }
}

static GLint APIENTRY ffgluBuild2DMipmaps(GLenum target, GLint internal, GLsizei width, GLsizei height, GLenum format,
                                          GLenum type, const void *data) {
    ffgl_context_t *c = ffglContext();
    // Errors come back as the return value, in the manner of GLU, and are not recorded for
    // glGetError.
    if (c == nullptr) return GLU_INVALID_OPERATION;
    if (width < 1 || height < 1 || data == nullptr) return GLU_INVALID_VALUE;
    if (target != GL_TEXTURE_2D || type != GL_UNSIGNED_BYTE) return GLU_INVALID_ENUM;
    std::vector<uint8> level, next;
    // Everything after this works on packed RGBA, so scaling and halving need to know one layout
    // only.
    if (!ffglToRGBA(internal, format, width, height, data, c->unpackAlignment, &level)) return GLU_INVALID_ENUM;
    // If the query leaves this at 0, the loop below applies no limit. Otherwise both sides are
    // halved together until they fit, which keeps the proportions until one of them reaches 1.
    GLint maxSize = 0;
    ffgl.gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    GLint w = ffglNearestPower(width), h = ffglNearestPower(height);
    while (maxSize > 0 && (w > maxSize || h > maxSize)) w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    if (w != width || h != height) {
        ffglScale(level, width, height, &next, w, h);
        level.swap(next);
    }
    // Stores a level, then makes the next from it, down to and including 1 x 1. A picture of 8 x 2
    // gives four levels: 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    for (GLint n = 0;; n++) {
        ffglStoreLevel(c, n, internal, w, h, level.data());
        if (w == 1 && h == 1) break;
        ffglHalve(level, w, h, &next);
        // The two buffers change roles, so the source of one step can serve as the output of the
        // next.
        level.swap(next);
        w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    }
    return 0;
}

static const GLubyte *APIENTRY ffgluErrorString(GLenum error) {
    static const struct { GLenum code; const char *text; } texts[] = {
        {GL_NO_ERROR, "no error"},
        {GL_INVALID_ENUM, "invalid enumerant"},
        {GL_INVALID_VALUE, "invalid value"},
        {GL_INVALID_OPERATION, "invalid operation"},
        {GL_STACK_OVERFLOW, "stack overflow"},
        {GL_STACK_UNDERFLOW, "stack underflow"},
        {GL_OUT_OF_MEMORY, "out of memory"},
        {GL_INVALID_FRAMEBUFFER_OPERATION, "invalid framebuffer operation"},
    };
    for (const auto &entry : texts)
        if (entry.code == error) return (const GLubyte *)entry.text;
    // A code that is not in the table gives null, so a caller that prints the text has to check
    // for it.
    return nullptr;
}

/* ---- the names the layer answers for ---- */

typedef struct ffgl_name_s {
    // Pairs a GL or GLU name with the layer's function. The address is kept without its type, so
    // the caller must cast it back to the right signature before calling.
    const char *name;
    void *function;
} ffgl_name_t;

#define FFGL_NAME(name, function) {name, reinterpret_cast<void *>(&function)}
// Names are matched exactly, so a variant with a suffix needs a line of its own, even where it
// leads to the same function. A new entry point can be found by ffglGetProcAddress only once it is
// listed here.
static const ffgl_name_t ffglNames[] = {
    FFGL_NAME("glEnable", ffglEnable),
    FFGL_NAME("glDisable", ffglDisable),
    FFGL_NAME("glIsEnabled", ffglIsEnabled),
    FFGL_NAME("glHint", ffglHint),
    FFGL_NAME("glShadeModel", ffglShadeModel),
    FFGL_NAME("glLineWidth", ffglLineWidth),
    FFGL_NAME("glPixelStorei", ffglPixelStorei),
    FFGL_NAME("glGetError", ffglGetError),
    FFGL_NAME("glClipControl", ffglClipControl),
    FFGL_NAME("glBegin", ffglBegin),
    FFGL_NAME("glEnd", ffglEnd),
    FFGL_NAME("glVertex2i", ffglVertex2i),
    FFGL_NAME("glVertex2f", ffglVertex2f),
    FFGL_NAME("glVertex3f", ffglVertex3f),
    FFGL_NAME("glColor3f", ffglColor3f),
    FFGL_NAME("glColor4f", ffglColor4f),
    FFGL_NAME("glColor3ub", ffglColor3ub),
    FFGL_NAME("glColor4ub", ffglColor4ub),
    FFGL_NAME("glTexCoord2f", ffglTexCoord2f),
    FFGL_NAME("glNormal3f", ffglNormal3f),
    FFGL_NAME("glEnableClientState", ffglEnableClientState),
    FFGL_NAME("glDisableClientState", ffglDisableClientState),
    FFGL_NAME("glVertexPointer", ffglVertexPointer),
    FFGL_NAME("glColorPointer", ffglColorPointer),
    FFGL_NAME("glTexCoordPointer", ffglTexCoordPointer),
    FFGL_NAME("glDrawArrays", ffglDrawArrays),
    FFGL_NAME("glDrawElements", ffglDrawElements),
    FFGL_NAME("glMatrixMode", ffglMatrixMode),
    FFGL_NAME("glLoadIdentity", ffglLoadIdentity),
    FFGL_NAME("glLoadMatrixf", ffglLoadMatrixf),
    FFGL_NAME("glMultMatrixf", ffglMultMatrixf),
    FFGL_NAME("glPushMatrix", ffglPushMatrix),
    FFGL_NAME("glPopMatrix", ffglPopMatrix),
    FFGL_NAME("glOrtho", ffglOrtho),
    FFGL_NAME("glFrustum", ffglFrustum),
    FFGL_NAME("glTranslatef", ffglTranslatef),
    FFGL_NAME("glScalef", ffglScalef),
    FFGL_NAME("glRotatef", ffglRotatef),
    FFGL_NAME("glBindTexture", ffglBindTexture),
    FFGL_NAME("glDeleteTextures", ffglDeleteTextures),
    FFGL_NAME("glTexImage2D", ffglTexImage2D),
    FFGL_NAME("glTexParameteri", ffglTexParameteri),
    FFGL_NAME("glCopyTexSubImage2D", ffglCopyTexSubImage2D),
    FFGL_NAME("glGetTexLevelParameteriv", ffglGetTexLevelParameteriv),
    FFGL_NAME("glGetTexImage", ffglGetTexImage),
    FFGL_NAME("glReadPixels", ffglReadPixels),
    FFGL_NAME("glCompressedTexImage2D", ffglCompressedTexImage2D),
    FFGL_NAME("glCompressedTexImage2DARB", ffglCompressedTexImage2D),
    FFGL_NAME("glGenerateMipmap", ffglGenerateMipmap),
    FFGL_NAME("glGenerateMipmapEXT", ffglGenerateMipmap),
    FFGL_NAME("glActiveTextureARB", ffglActiveTexture),
    FFGL_NAME("glGenFramebuffersEXT", ffglGenFramebuffers),
    FFGL_NAME("glBindFramebufferEXT", ffglBindFramebuffer),
    FFGL_NAME("glDeleteFramebuffersEXT", ffglDeleteFramebuffers),
    FFGL_NAME("glCheckFramebufferStatusEXT", ffglCheckFramebufferStatus),
    FFGL_NAME("glFramebufferTexture2DEXT", ffglFramebufferTexture2D),
    FFGL_NAME("glFramebufferRenderbufferEXT", ffglFramebufferRenderbuffer),
    FFGL_NAME("glGenRenderbuffersEXT", ffglGenRenderbuffers),
    FFGL_NAME("glBindRenderbufferEXT", ffglBindRenderbuffer),
    FFGL_NAME("glDeleteRenderbuffersEXT", ffglDeleteRenderbuffers),
    FFGL_NAME("glRenderbufferStorageEXT", ffglRenderbufferStorage),
    FFGL_NAME("glBlitFramebufferEXT", ffglBlitFramebuffer),
    FFGL_NAME("gluPerspective", ffgluPerspective),
    FFGL_NAME("gluLookAt", ffgluLookAt),
    FFGL_NAME("gluOrtho2D", ffgluOrtho2D),
    FFGL_NAME("gluBuild2DMipmaps", ffgluBuild2DMipmaps),
    FFGL_NAME("gluErrorString", ffgluErrorString),
};
#undef FFGL_NAME

/* ---- public ---- */

void ffglUse(int32 on) { ffgl.on = on != 0; }

int32 ffglInUse(void) { return ffgl.on ? 1 : 0; }

// Null means that the layer does not answer for the name, either because it is switched off or
// because the name is not in the table.
void *ffglGetProcAddress(const char *name) {
    if (!ffgl.on || name == nullptr) return nullptr;
    for (const ffgl_name_t &entry : ffglNames)
        if (strcmp(entry.name, name) == 0) return entry.function;
    return nullptr;
}

int32 ffglStart(ffgl_getproc_t getProc, ffgl_current_t current) {
    errClear();
    if (getProc == nullptr || current == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Missing entry points are counted rather than ending the search at the first, so the log
    // names all of them before the start fails.
    int32 missing = 0;
// The address is copied bytewise because C++ does not promise a conversion between object and
// function pointers. The entry list supplies each name once for the member and, as text, for the
// lookup.
#define FFGL_RESOLVE(name, type) \
    { \
        void *address = getProc(#name); \
        memcpy(&ffgl.gl.name, &address, sizeof(address)); \
        if (address == nullptr) SYS_MSG(2, "ffgl", "driver entry point missing: %s\n", #name), missing++; \
    }
    FFGL_DRIVER_ENTRIES(FFGL_RESOLVE)
#undef FFGL_RESOLVE
    if (missing > 0) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    // Needs a context to be current, since the driver answers for that one. OpenGL ES begins its
    // version text with "OpenGL ES"; anything else, and no answer at all, counts as desktop GL and
    // selects GLSL 3.30 in ffglCompile.
    const char *version = (const char *)ffgl.gl.glGetString(GL_VERSION);
    ffgl.es = version != nullptr && strncmp(version, "OpenGL ES", 9) == 0;
    // Set only after every entry point was found: from here on ffglContext can return a record and
    // the layer begins to work.
    ffgl.current = current;
    ffgl.started = true;
    return 0;
}

void ffglForgetContext(void *context) {
    for (ffgl_context_t &c : ffgl.contexts) {
        // Free slots hold a null handle, so a null argument would match all of them if it were not
        // excluded.
        if (c.handle != context || context == nullptr) continue;
        // GL deletes objects in the current context only. If another one is current, the calls are
        // left out, as the same names there could belong to something else.
        if (c.made && ffgl.current != nullptr && ffgl.current() == context) {
            for (GLuint program : c.program)
                if (program != 0) ffgl.gl.glDeleteProgram(program);
            ffgl.gl.glDeleteBuffers(1, &c.buffer);
            ffgl.gl.glDeleteVertexArrays(1, &c.vao);
            ffgl.gl.glDeleteFramebuffers(1, &c.readFramebuffer);
        }
        // Has to follow the deletion, because it clears the made flag tested above. The slot is
        // then free for another context.
        ffglResetContext(&c, nullptr);
        c.program[0] = c.program[1] = 0;
        // Swapping with an empty vector gives the memory back, which clear alone would not do.
        std::vector<ffgl_vertex_t>().swap(c.gathered);
        std::vector<ffgl_vertex_t>().swap(c.drawn);
    }
    // A new context may get the same handle value as the old one, and the shortcut in ffglContext
    // would then return a record that has been given up.
    ffgl.last = nullptr;
}

void ffglDescribe(char *out, size_t size) {
    // There must be room for at least the ending zero; a longer text is cut off by snprintf.
    if (out == nullptr || size == 0) return;
    if (!ffgl.on) {
        snprintf(out, size, "the driver's fixed function (compatibility profile)");
        return;
    }
    // The driver's function pointer is filled in by ffglStart, so it is called only after a
    // successful start. The driver may still return null when no context is current, and the text
    // below covers both cases.
    const char *version = ffgl.started ? (const char *)ffgl.gl.glGetString(GL_VERSION) : nullptr;
    snprintf(out, size, "%s shaders (fixed-function layer) on %s", ffgl.es ? "GLSL ES 3.00" : "GLSL 3.30",
             version != nullptr ? version : "no context yet");
}

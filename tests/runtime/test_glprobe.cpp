// Capability probe on given driver answers: substring matches, the two flags written twice, the renderer
// limits and the DXT formats, with every log line. (The real driver's answers are checked in the display
// suite; renderer names such as "Intel GMA 950" exist only on hardware, so here the answers are given.)
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "base/sys.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "testutil.h"

namespace {

// The driver answers the probe reads.
struct Driver {
    const char *extensions;
    const char *renderer;
    GLint maxTextureSize;
    std::vector<GLint> formats;
};
const Driver *driver = nullptr;

const GLubyte *givenString(GLenum name) {
    if (name == GL_EXTENSIONS) return (const GLubyte *)driver->extensions;
    if (name == GL_RENDERER) return (const GLubyte *)driver->renderer;
    return nullptr;
}

void givenIntegers(GLenum name, GLint *value) {
    if (name == GL_MAX_TEXTURE_SIZE) *value = driver->maxTextureSize;
    if (name == GL_NUM_COMPRESSED_TEXTURE_FORMATS) *value = (GLint)driver->formats.size();
    if (name == GL_COMPRESSED_TEXTURE_FORMATS) {
        for (size_t i = 0; i < driver->formats.size(); i++) value[i] = driver->formats[i];
    }
}

void *noProcedures(const char *) { return nullptr; }

// Runs the probe on the given answers and returns what it logged.
std::string probe(const Driver &given) {
    std::string path = std::string(getenv("VELTROM_BINARY_DIR") ? getenv("VELTROM_BINARY_DIR") : "/tmp") +
                       "/glprobe-" + std::to_string(getpid()) + ".log";
    unlink(path.c_str());
    testutil::Args args({"test_glprobe", "-v", "-debug-log", path});
    SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
    driver = &given;
    pgl::glGetString = givenString;
    pgl::glGetIntegerv = givenIntegers;
    pgl::wglGetProcAddress = noProcedures;
    int32 before = SYS_MemCount();
    glInitExt();
    int32 leftOver = SYS_MemCount() - before;
    SYS_BaseDone();
    std::string text = testutil::readFile(path);
    unlink(path.c_str());
    EXPECT_EQ(leftOver, 0) << "the format buffer is released";
    return text;
}

bool has(const std::string &text, const std::string &line) { return text.find(line) != std::string::npos; }

}  // namespace

TEST(CapabilityProbe, ExtensionFlagsBySubstring) {
    Driver given{"GL_ARB_multitexture_extended GL_EXT_texture_cube_map GL_ARB_shading_language_100 "
                 "GL_ARB_vertex_shader GL_ARB_multisample",
                 "Test Renderer", 4096, {}};
    std::string log = probe(given);
    EXPECT_TRUE(glExtMultitexture);  // a prefix of a longer advertised name counts
    EXPECT_TRUE(glExtTextureCubeMap);
    EXPECT_TRUE(glExtMultisample);
    EXPECT_TRUE(glExtVertexShader);
    EXPECT_FALSE(glExtShader);  // the later "GL_ARB_fragment_shader" check wins
    EXPECT_FALSE(glExtCompiledVertexArray);
    EXPECT_FALSE(glExtAnisotropic);
    EXPECT_TRUE(has(log, "[gl] --- check extensions:\n[gl] - GL_EXT_compiled_vertex_array : not available\n"
                         "[gl] - GL_EXT_texture_cube_map : available\n[gl] - GL_ARB_multitexture : available\n"));
    EXPECT_TRUE(has(log, "[gl] - GL_ARB_fragment_shader : not available\n[gl] - GL_ARB_vertex_shader : available\n"));
    EXPECT_TRUE(has(log, "[gl] - renderer: Test Renderer\n[gl] - Maximum texture size : 4096\n"));
    // the last line says which way GL is drawn: here the driver's own fixed function
    EXPECT_TRUE(has(log, "[gl] drawing : the driver's fixed function (compatibility profile)\n"));
    EXPECT_TRUE(has(log, "[gl] DXTC : not available.\n"));
    EXPECT_EQ(glMaxTextureSize, 4096);
}

TEST(CapabilityProbe, CompressionFlagIsDecidedByTheS3tcCheck) {
    struct Case {
        const char *extensions;
        bool compression;
    } cases[] = {
        {"GL_ARB_texture_compression", false},       // only the ARB name: no DXTC step
        {"GL_EXT_texture_compression_s3tc", true},   // only the S3TC name: the step runs
        {"GL_ARB_texture_compression GL_EXT_texture_compression_s3tc", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extensions);
        Driver given{c.extensions, "R", 2048, {0x83F0}};
        std::string log = probe(given);
        EXPECT_EQ(glExtTextureCompression, c.compression);
        EXPECT_EQ(has(log, "[gl]   - supported DXTC modes (1): DXT1\n"), c.compression);
        EXPECT_EQ(has(log, "[gl] DXTC : not available.\n"), !c.compression);
        EXPECT_EQ(glDXT1, c.compression);
    }
}

TEST(CapabilityProbe, DxtFormatsFromTheDriverList) {
    Driver given{"GL_EXT_texture_compression_s3tc", "R", 2048, {0x83F1, 0x83F2, 0x1234, 0x83F3}};
    std::string log = probe(given);
    EXPECT_FALSE(glDXT1);  // 0x83F1 (DXT1 with alpha) is not looked for
    EXPECT_TRUE(glDXT3);
    EXPECT_TRUE(glDXT5);
    EXPECT_TRUE(has(log, "[gl]   - supported DXTC modes (4): DXT3 DXT5\n"));
}

TEST(CapabilityProbe, RendererLimits) {
    struct Case {
        const char *renderer;
        GLint reported;
        GLint limit;
        std::vector<std::string> lines;
    } cases[] = {
        {"Mesa Intel GMA 950 and ATI Radeon 9200 both", 512, 1024,
         {"[gl]   - Intel GMA950 detected. Maximum texture size overridden to 1024.\n",
          "[gl]   - ATI Radeon 9200 detected. Maximum texture size overridden to 1024.\n"}},
        {"Intel 965/963 Graphics", 8192, 1024,
         {"[gl]   - Intel GMA950 detected. Maximum texture size overridden to 1024.\n"}},
        {"Intel GMA X3100", 4096, 1024,
         {"[gl]   - Intel GMA X3100 detected. Maximum texture size overridden to 1024.\n"}},
        {"intel gma 950", 4096, 4096, {}},  // case-sensitive
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.renderer);
        Driver given{"", c.renderer, c.reported, {}};
        std::string log = probe(given);
        EXPECT_EQ(glMaxTextureSize, c.limit);
        for (const std::string &line : c.lines) EXPECT_TRUE(has(log, line)) << line;
        EXPECT_EQ(has(log, "detected."), !c.lines.empty());
    }
}

TEST(CapabilityProbe, CheckExtensionLogsOneLinePerName) {
    bool flag = true;
    std::string path = "/tmp/glcheck-" + std::to_string(getpid()) + ".log";
    testutil::Args args({"test_glprobe", "-v", "-debug-log", path});
    SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
    glCheckExtension(nullptr, "GL_X", &flag);
    EXPECT_FALSE(flag);
    glCheckExtension("GL_XY", "GL_X", &flag);
    EXPECT_TRUE(flag);
    SYS_BaseDone();
    std::string log = testutil::readFile(path);
    unlink(path.c_str());
    EXPECT_TRUE(has(log, "[gl] - GL_X : not available\n[gl] - GL_X : available\n"));
}

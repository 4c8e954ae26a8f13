// Framebuffer objects on a real GL context (Mesa under Xvfb).
#include "util/fbo/fbo.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gl_support.h"
#include "test_support.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

using Fbos = GlTest;

// Starts at -1 so that a query that writes nothing leaves a value no framebuffer name can have.
GLint current_framebuffer() {
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
    return binding;
}

// Each of the three colour textures must receive only its own gl_FragData output. For example,
// texture 1 reads back as (0, 1, 0), and the first pixel of each texture is enough to show it.
// Asking for a fourth texture must then stop with the fatal message.
TEST_F(Fbos, TypeTwoDrawsIntoThreeTexturesAtOnce) {
    TempFolder folder(true);
    // The shader sources are written into the current folder, and ShaderProgram loads them from
    // there by name.
    std::ofstream("three.vert") << "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
    std::ofstream("three.frag") << "#version 120\nvoid main() { gl_FragData[0] = vec4(1, 0, 0, 1);"
                                   " gl_FragData[1] = vec4(0, 1, 0, 1); gl_FragData[2] = vec4(0, 0, 1, 1); }\n";
    ShaderProgram program("three.vert", "three.frag");
    Fbo target(8, 8, FboType::ThreeRgba32f);
    ASSERT_EQ(target.color_textures.size(), 3u);
    target.bind(true);
    program.bind();
    // With identity projection and modelview, the quad's corners at ±1 are the clip-space corners,
    // so the quad covers the whole 8x8 target.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    ShaderProgram::unbind_all();
    target.unbind();
    for (int i = 0; i < 3; ++i) {
        // Room for all 64 pixels of the 8x8 texture, four floats each. It is zero-filled, so a
        // read that writes nothing shows as 0 rather than garbage.
        float pixel[4 * 64] = {};
        target.bind_color_texture(i, 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixel);
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(pixel[c], c == i ? 1.0f : 0.0f) << "texture " << i;
    }
    EXPECT_EQ(fatal_message_of([&] { target.bind_color_texture(3, 0); }), "Invalid texture number");
}

TEST_F(Fbos, NestedBindsRestoreWhatWasBefore) {
    Fbo a(16, 16, FboType::Rgba8), b(32, 32, FboType::Rgba8NoMipmaps);
    glViewport(1, 2, 30, 40);
    GLint draw_before = 0, read_before = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &draw_before);
    glGetIntegerv(GL_READ_BUFFER, &read_before);
    // The window's own framebuffer need not be 0 (sdl12-compat draws through one of its own).
    GLint window = current_framebuffer();
    a.bind(true);
    // Binding a records whatever was bound before it, so that unbind can put it back.
    EXPECT_EQ(a.fbo_pushed, window);
    EXPECT_EQ(current_framebuffer(), static_cast<GLint>(a.framebuffer));
    // A nested bind sets the viewport to b's own 32x32 size.
    b.bind(false);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    // A target that is already bound still holds a pushed binding, so binding it a second time is
    // fatal.
    EXPECT_EQ(fatal_message_of([&] { b.bind(false); }), "Failed assert fbo_pushed < 0");
    // Unbinding in reverse order walks back one level at a time: first to a, then to the window.
    b.unbind();
    EXPECT_EQ(current_framebuffer(), static_cast<GLint>(a.framebuffer));
    a.unbind();
    EXPECT_EQ(current_framebuffer(), window);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport set before the first bind (1, 2, 30, 40) comes back after the last unbind.
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 40);
    GLint draw_after = 0, read_after = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &draw_after);
    glGetIntegerv(GL_READ_BUFFER, &read_after);
    EXPECT_EQ(draw_after, draw_before);
    EXPECT_EQ(read_after, read_before);
}

// Building or resizing a second target must not disturb the target that is bound at the time.
TEST_F(Fbos, ConstructionAndResizeKeepTheCurrentBinding) {
    Fbo outer(16, 16, FboType::Rgba8);
    outer.bind(false);
    Fbo inner(8, 8, FboType::Rgba8DepthTexture);  // made while the outer target is bound
    EXPECT_EQ(current_framebuffer(), static_cast<GLint>(outer.framebuffer));
    inner.resize(24, 24);
    EXPECT_EQ(current_framebuffer(), static_cast<GLint>(outer.framebuffer));
    EXPECT_EQ(inner.color_textures[0]->get_width(), 24);
    EXPECT_EQ(inner.depth_texture->get_width(), 24);
    outer.unbind();
    GLuint before = inner.color_textures[0]->get_id();
    // A resize to the current size keeps the existing textures, so the texture id is unchanged.
    inner.resize(24, 24);  // the same size: nothing happens
    EXPECT_EQ(inner.color_textures[0]->get_id(), before);
}

TEST_F(Fbos, MisuseIsFatal) {
    // 6 is outside the FboType values the constructor accepts, so it is rejected as unrecognised.
    EXPECT_EQ(fatal_message_of([] { Fbo f(8, 8, static_cast<FboType>(6)); }), "Unrecognized FBO type");
    Fbo target(8, 8, FboType::Rgba32f);
    // The Rgba32f target already has a depth buffer, so adding another is fatal.
    EXPECT_EQ(fatal_message_of([&] { target.add_depth_buffer(); }), "Depth buffer already present!");
    target.add_color_attachment(GL_RGBA8);
    target.add_color_attachment(GL_RGBA8);
    // The two added colour attachments make three. A fourth is only tried where the driver allows
    // more than three draw buffers, and binding with four must then fail.
    if (target.max_draw_buffers > 3) {
        target.add_color_attachment(GL_RGBA8);
        EXPECT_EQ(fatal_message_of([&] { target.bind(false); }), "Can only draw to 3 buffers at a time here");
    }
}

// The driver reports a target it found no memory for as unsupported or incomplete, which sends a
// user after the driver; the report says the size is the trouble.
TEST_F(Fbos, ATargetTooLargeForTheMemorySaysSo) {
    // The test needs a renderbuffer 16384 pixels a side. Drivers with a smaller limit would refuse
    // for that reason instead of for lack of memory.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &largest);
    if (largest < 16384) GTEST_SKIP() << "the driver draws at most " << largest << " pixels a side";
    // Room for a quarter of a gigabyte more than the process maps now: not for the 1 GiB picture.
    long pages = 0;
    // The first field of /proc/self/statm is the process's total mapped size in pages.
    std::ifstream("/proc/self/statm") >> pages;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    // The cap is current pages × page size + 256 MiB. A 16384×16384 RGBA8 picture needs 1 GiB, so
    // its allocation cannot fit.
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const std::string message = fatal_message_of([] { Fbo target(16384, 16384, FboType::Rgba8NoMipmaps); });
    // The old limit is restored before any check, so later tests run with the full address space.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    // The report keeps the driver's GL_FRAMEBUFFER_ status as its prefix and ends with the line
    // naming the size.
    EXPECT_EQ(message.rfind("FBO error: GL_FRAMEBUFFER_", 0), 0u) << message;
    const std::string reason = "\nA 16384x16384 render target is too large for the graphics memory";
    EXPECT_TRUE(message.size() > reason.size() && message.compare(message.size() - reason.size(), reason.size(), reason) == 0)
        << message;
    // No GL error may be left pending after the failed construction.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

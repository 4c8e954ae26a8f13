// Fire: programs, the feedback step and the final draw.
#include "effects/firesl/firesl.h"

#include <GL/glew.h>

#include <memory>
#include <utility>

#include "platform/fatal.h"

namespace Effects {

namespace {

// All four programs share one vertex shader and differ only in the fragment shader.
std::unique_ptr<ShaderProgram> fire_program(const char* fragment) {
    return std::make_unique<ShaderProgram>("data/effects/firesl/firesl.vert", fragment);
}

}  // namespace

Fire::Fire() {
    auto fireshader = fire_program("data/effects/firesl/firesl.frag");
    ZV_ASSERT_NOT_NULL(fireshader);
    auto smokeshader = fire_program("data/effects/firesl/smokesl.frag");
    ZV_ASSERT_NOT_NULL(smokeshader);
    auto milkshader = fire_program("data/effects/firesl/milk.frag");
    ZV_ASSERT_NOT_NULL(milkshader);
    auto grayshader = fire_program("data/effects/firesl/gray.frag");
    ZV_ASSERT_NOT_NULL(grayshader);
    // Stored by Mode value 0 to 3, the index that advance uses to pick a program.
    programs[FIRE_FLAME] = std::move(fireshader);
    programs[FIRE_SMOKE] = std::move(smokeshader);
    programs[FIRE_MILK] = std::move(milkshader);
    programs[FIRE_GRAY] = std::move(grayshader);
    auto sparks = std::make_unique<Texture>();
    // The texture is moved in only when it loads, so a failed load trips the assertion below.
    if (sparks->load("data/effects/firesl/flames.jpg", false, true, GL_LINEAR, GL_LINEAR)) spark_texture = std::move(sparks);
    ZV_ASSERT_NOT_NULL(spark_texture);
    // Both feedback targets are TARGET_SIZE square.
    for (auto& target : targets) target = std::make_unique<Fbo>(TARGET_SIZE, TARGET_SIZE, FboType::Rgba8NoMipmaps);
}

void Fire::clear() {
    for (auto& target : targets) {
        target->bind(true);
        target->unbind();
    }
}

void Fire::set_mode(int m) {
    if (m < FIRE_FLAME || m > FIRE_GRAY) ZV_FATAL("Invalid fire mode %d", m);
    mode = m;
}

void Fire::advance(float time) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(1, 1, 1, 1);
    // current flips between 0 and 1: the step draws the other target, the previous result, into
    // this one, and afterwards current names the fresh result.
    current = 1 - current;
    if (mode < FIRE_FLAME || mode > FIRE_GRAY) ZV_FATAL("Invalid fire mode!");
    ShaderProgram* program = programs[mode].get();
    targets[current]->bind(false);
    program->bind();
    program->set_uniform1f("time", time);
    program->set_uniform1f("image_factor", image_factor);
    program->set_uniform1f("image_shinethrough", image_shinethrough);
    program->set_uniform1f("spark_pct", spark_pct);
    program->set_uniform1i("texPrevious", 0);
    // texPrevious reads unit 0, the image unit 1 and the sparks unit 2.
    program->set_uniform1i("texImage", 1);
    program->set_uniform1i("texSpark", 2);
    // With no image set, nothing is bound to unit 1 here.
    if (image_texture) image_texture->bind(1);
    spark_texture->bind(2);
    targets[1 - current]->draw();
    targets[current]->unbind();
    // Units 1 and 2 are unbound after the step so later draws don't sample them.
    Texture::unbind(1);
    Texture::unbind(2);
}

void Fire::render(float time) {
    advance(time);
    // Programs are unbound so the fresh target is drawn plainly, modulated by `color`.
    ShaderProgram::unbind_all();
    glColor4f(color.x, color.y, color.z, color.w);
    targets[current]->draw();
}

}  // namespace Effects

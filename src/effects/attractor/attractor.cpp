// Attractor: the full-screen quad through its program.
#include "effects/attractor/attractor.h"

#include <GL/glew.h>

#include "platform/fatal.h"

namespace Effects {

// Builds its program from the vertex and fragment pair and a 512x512 target.
Attractor::Attractor() {
    auto attractorshader =
        std::make_unique<ShaderProgram>("data/effects/attractor/attractor.vert", "data/effects/attractor/attractor.frag");
    ZV_ASSERT_NOT_NULL(attractorshader);
    program = std::move(attractorshader);
    target = std::make_unique<Fbo>(512, 512, FboType::Rgba8NoMipmaps);
}

// Draws the unit square under a 0..1 orthographic projection through the program, with time and
// intensity as uniforms and the current colour taken from `color`. Blend and enable state and the
// bound program stay as set here.
void Attractor::render(float time) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(color.x, color.y, color.z, color.w);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    program->bind();
    program->set_uniform1f("time", time);
    program->set_uniform1f("intensity", intensity);
    // Both matrices are pushed and then popped, so the caller's projection and modelview are
    // unchanged afterwards.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(1, 0);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

}  // namespace Effects

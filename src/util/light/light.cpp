// Light: GL set-up and the shadow cube.
#include "util/light/light.h"

#include <cmath>

#include "platform/fatal.h"
#include "platform/lower_case.h"
#include "util/texture/texture.h"

// Builds the six face rotations in the order +X, -X, +Y, -Y, +Z, -Z, each looking from the origin
// along one axis with its own up vector. begin_shadow_face attaches face i as
// GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, so the rows of both tables must stay in that enum order or
// each face would be drawn with another face's view.
void cube_face_matrices(Mat4 out[6]) {
    static const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const float ups[6][3] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    for (int i = 0; i < 6; ++i) {
        out[i].set_identity();
        out[i].look_at(0, 0, 0, directions[i][0], directions[i][1], directions[i][2], ups[i][0], ups[i][1], ups[i][2]);
    }
}

// Saves both matrix stacks, then loads the light's projection and, on the modelview stack, the
// face rotation times the light's translation, so vertices are first moved to the light's origin
// and then turned toward the face. Modelview is left as the current mode, and every call must be
// matched by exactly one pop_cube_face_view.
void push_cube_face_view(const Mat4& projection, const Mat4& face, const Mat4& view) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(face.data());
    glMultMatrixf(view.data());
}

void pop_cube_face_view() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// With a range of 10 the frustum runs from 0.01 to 20. The attenuation is measured from the
// position held at construction to the point (10, 10, 10).
Light::Light() {
    cube_face_matrices(face_matrices);
    set_range(10);
    attenuation_from_point(Vec3(10, 10, 10));
}

void Light::set_name(const std::string& new_name) {
    name = lower_case(new_name);
}

// The view only translates by the negated x, y and z; w is stored for GL_POSITION but has no part
// in the shadow view.
void Light::set_position(float x, float y, float z, float w) {
    position.set(x, y, z, w);
    view.set_identity();
    view.translate(-x, -y, -z);
}

// For example, a size of 10 gives near 0.01 and far 20. A 90-degree frustum with aspect 1 covers
// exactly one cube face, so the six faces together see every direction around the light.
void Light::set_range(float size) {
    near = size * 0.001f;
    far = size * 2.0f;
    projection.set_identity();
    projection.perspective(90, 1, near, far);
}

// Depends on the current position, so a caller wanting fall-off from a new spot calls set_position
// first. For example, a point 5 units away gives a linear term of 1 / (5 * 10) = 0.02, so GL
// scales the light by 1 / (1 + 0.02 d) at distance d.
void Light::attenuation_from_point(const Vec3& p) {
    const float d = (Vec3(position.x, position.y, position.z) - p).length();
    constant_attenuation = 1;
    // A light at the point itself gets no fall-off rather than an infinite one.
    linear_attenuation = d > 0 ? 1.0f / (d * 10.0f) : 0.0f;
    quadratic_attenuation = 0;
}

// Point and directional lights send every parameter to GL_LIGHT0 + index and enable it; the
// ambient type only sets the global ambient colour and enables no light. Any other type stops the
// program.
void Light::apply(int index) const {
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(index);
    switch (type) {
    case POINT:
    case DIRECTIONAL: {
        const float direction[4] = {spot_direction.x, spot_direction.y, spot_direction.z, 1};
        glLightfv(light, GL_AMBIENT, &ambient.x);
        glLightfv(light, GL_DIFFUSE, &diffuse.x);
        glLightfv(light, GL_SPECULAR, &specular.x);
        glLightfv(light, GL_POSITION, &position.x);
        glLightfv(light, GL_SPOT_DIRECTION, direction);
        glLightf(light, GL_SPOT_CUTOFF, spot_cutoff);
        glLightf(light, GL_SPOT_EXPONENT, spot_exponent);
        glLightf(light, GL_CONSTANT_ATTENUATION, constant_attenuation);
        glLightf(light, GL_LINEAR_ATTENUATION, linear_attenuation);
        glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic_attenuation);
        glEnable(light);
        break;
    }
    case AMBIENT:
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &ambient.x);
        break;
    default:
        ZV_FATAL("Unrecognized light type %d", type);
    }
}

// Turning shadows off only clears the flag; the cube texture and framebuffer stay allocated for a
// later switch back on.
void Light::set_shadow(bool on) {
    shadow = on;
    if (on) create_shadow_cube();
}

// The texture is built only when none exists. Its compare mode makes a lookup return the LEQUAL
// comparison of the texture coordinate r against the stored depth instead of the raw depth.
// shadow_drawn_from is emptied with each new cube, since whatever it recorded described the old
// texture.
void Light::create_shadow_cube() {
    if (!shadow_cube) {
        shadow_drawn_from.clear();
        glGenTextures(1, shadow_cube.put());
        glBindTexture(GL_TEXTURE_CUBE_MAP, shadow_cube);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        allocate_clamped_cube_faces(GL_DEPTH_COMPONENT24, shadow_map_size, shadow_map_size, GL_DEPTH_COMPONENT,
                                    GL_FLOAT);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    // The framebuffer is made independently of the texture, so a resize, which drops only the
    // cube, reuses the framebuffer it already has.
    if (!shadow_framebuffer) glGenFramebuffersEXT(1, shadow_framebuffer.put());
}

// Faces are square and take their side from the width alone: moving from 800x600 to 1024x768
// rebuilds the cube with 1024x1024 faces. Before any cube exists, only the size is remembered.
void Light::resize(int width, int height) {
    if ((width != last_width || height != last_height) && shadow_cube) {
        shadow_map_size = width;
        shadow_cube.reset();
        create_shadow_cube();
    }
    last_width = width;
    last_height = height;
}

// Shadows off or an index outside 0..5 returns before any state is touched and leaves face_active
// false, so the matching end_shadow_face does nothing. Each accepted call must be followed by one
// end_shadow_face before the next.
void Light::begin_shadow_face(int i) {
    if (!shadow || i < 0 || i >= 6) return;
    face_active = true;
    saved.save();
    glPushAttrib(GL_VIEWPORT_BIT | GL_ACCUM_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, shadow_framebuffer);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glViewport(0, 0, shadow_map_size, shadow_map_size);
    // Culling front faces stores the depth of back faces, which together with the polygon offset
    // below keeps lit surfaces from shadowing themselves.
    glCullFace(GL_FRONT);
    glDisable(GL_LIGHTING);
    push_cube_face_view(projection, face_matrices[i], view);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glEnable(GL_POLYGON_OFFSET_POINT);
    glPolygonOffset(1, 1);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                              GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i), shadow_cube, 0);
    // The depth group is restored by end_shadow_face, so this only matters for the face itself:
    // a face whose clear was masked off would keep the previous frame's shadows.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void Light::end_shadow_face() {
    // Only a face that was begun has state to put back; popping after a refused face index
    // would underflow the matrix stacks.
    if (!shadow || !face_active) return;
    face_active = false;
    // The polygon offset enables are not among the attribute groups pushed in begin_shadow_face,
    // so they are switched off by hand here.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
    saved.restore();
    glPopAttrib();
    pop_cube_face_view();
}

// Leaves cube mapping enabled and the texture bound; turning them off again is up to the caller.
void Light::bind_shadow_cube() const {
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, shadow_cube);
}

/* A sliver of a triangle, nearly edge-on to the eye, textured with an anisotropic, mipmapped
 * texture: how long the driver takes to draw it, with the texture's anisotropy at 16 and at 1.
 *
 * Mesa 22.3.6's llvmpipe (Debian 12) walks every texel of the sampling footprint's bounding box
 * at the level it picks from the footprint's short side. The pixels it shades around a sliver,
 * outside the triangle, carry texture coordinates extrapolated towards the triangle's horizon:
 * their footprints span millions of texels, and a draw of a few pixels takes seconds (in the show
 * one frame took over a minute). Any shader that samples such a texture on such geometry
 * stalls; the show's shaders replace the coordinate of such pixel blocks (see the mirror shader).
 *
 * Build and run (needs a display; scripts/headless gives one):
 *   cc -O2 -o /tmp/aniso_sliver tools/driver-repro/aniso_sliver.c $(sdl-config --cflags --libs) -lGL
 *   scripts/headless /tmp/aniso_sliver
 * On that driver it prints about 2 ms for anisotropy 1 and hundreds of milliseconds or more for
 * 16; a driver that limits the footprint prints about the same for both.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Slivers in planes that pass a hair beside the eye: each projects to a line a pixel or so wide. */
static void draw_slivers(void) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 200; ++i) {
        const float offset = 0.0005f + 0.00005f * (float)(i % 20);
        const float y = -0.9f + 0.009f * (float)i;
        const float tilt = 0.3f + 0.002f * (float)i;
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(tilt * -1.0f + offset, y, -1.0f);
        glTexCoord2f(8.0f, 0.0f);
        glVertex3f(tilt * -20.0f + offset, y, -20.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(tilt * -1.0f + offset, y + 0.05f, -1.0f);
    }
    glEnd();
}

int main(void) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !SDL_SetVideoMode(640, 360, 0, SDL_OPENGL)) {
        fprintf(stderr, "no GL window: %s\n", SDL_GetError());
        return 1;
    }
    printf("%s, %s\n", (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION));

    enum { SIZE = 256 };
    static unsigned char texels[SIZE * SIZE * 4];
    for (int i = 0; i < SIZE * SIZE * 4; ++i) texels[i] = (unsigned char)rand();
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SIZE, SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glEnable(GL_TEXTURE_2D);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1 * 16 / 9, 0.1 * 16 / 9, -0.1, 0.1, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const float anisotropies[] = {1.0f, 16.0f, 1.0f, 16.0f};
    for (int k = 0; k < 4; ++k) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropies[k]);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        const double start = now_ms();
        draw_slivers();
        glFinish();
        printf("anisotropy %2.0f: %8.1f ms\n", anisotropies[k], now_ms() - start);
    }
    SDL_Quit();
    return 0;
}

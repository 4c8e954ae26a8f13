// Vertices computed on the CPU every frame, gathered into one array and drawn from one buffer
// object: one upload a frame, where immediate mode costs a call per vertex and client-side
// arrays a copy per draw call.
// Depends on: util/gl (the buffer's owner), GLEW.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "util/gl/gl_name.h"

class StreamedVertices {
public:
    // Empties the array, keeping its storage for the next frame.
    void clear() { count = 0; }
    // Room for `n` more floats at the end, to be written through the pointer returned (valid
    // until the next call that adds). The storage only grows when a frame needs more than any
    // frame before it, so a steady frame neither allocates nor clears memory.
    float* extend(size_t n) {
        if (n > floats.size() - count) floats.resize(std::max(count + n, 2 * floats.size()));
        float* end = floats.data() + count;
        count += n;
        return end;
    }
    // Keeps the first `n` floats (n at most size()): what a caller that extended by an upper
    // bound has really written.
    void keep(size_t n) { count = std::min(n, count); }
    void add(float x, float y) {
        float* v = extend(2);
        v[0] = x;
        v[1] = y;
    }
    void add(float x, float y, float z) {
        float* v = extend(3);
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    size_t size() const { return count; }
    const float* data() const { return floats.data(); }

    // Copies the array into the buffer, replacing last frame's store so that GL need not wait
    // for the draws that still read it, and leaves the buffer bound as the vertex array source.
    // False when GL gives no buffer.
    bool upload() {
        if (!buffer.create()) return false;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(float)), floats.data(), GL_STREAM_DRAW);
        return true;
    }
    // The vertex pointer into the uploaded array: `components` floats per vertex, vertices
    // `stride` floats apart (0: packed), the first at float `first`.
    static void point_vertices(int components, int stride, size_t first) {
        glVertexPointer(components, GL_FLOAT, stride * static_cast<GLsizei>(sizeof(float)),
                        reinterpret_cast<const void*>(first * sizeof(float)));
    }
    static void unbind() { glBindBuffer(GL_ARRAY_BUFFER, 0); }

private:
    std::vector<float> floats;
    size_t count = 0;  // floats in use; the storage beyond them is kept from earlier frames
    GlBuffer buffer;
};

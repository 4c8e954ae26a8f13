#version 120
// A mirror finish: the reflection map mixed with a little of the diffuse texture on unit 1.
uniform samplerCube CubeMap;
uniform sampler2D difftex;
varying vec3 incident;
varying vec3 normal;

// The plate's coordinate, or a stand-in where a 2 x 2 block of pixels spans more than 64 whole
// plates per pixel. The sphere's own pixels stay far below that, but the pixels a rasteriser
// shades around a sliver of a triangle at the rim, outside the triangle, do not: their
// coordinates, extrapolated towards the triangle's horizon, run to billions. Filtered
// anisotropically such a footprint is the plate's mean, its smallest level, and some drivers
// walk every texel of it in every pixel of the block (one frame took over a minute). The
// stand-in spans exactly one plate per pixel each way, which selects that level directly.
vec2 plate_coordinate(vec2 st)
{
    vec2 dx = dFdx(st), dy = dFdy(st);
    if (max(dot(dx, dx), dot(dy, dy)) <= 64.0 * 64.0) return st;
    vec2 pixel = mod(gl_FragCoord.xy, 2.0);
    return vec2(pixel.x / dFdx(pixel.x), pixel.y / dFdy(pixel.y));
}

void main()
{
    vec3 direction = reflect(normalize(incident), normalize(normal));
    vec3 mirror = textureCube(CubeMap, direction).rgb;
    vec3 plate = texture2D(difftex, plate_coordinate(gl_TexCoord[0].st)).rgb;
    gl_FragColor = vec4(mirror * 0.75 + plate * 0.25, 1.0) * gl_Color;
}

#version 120
// The plain picture (white geometry on the clear colour) coloured and shaded by the occlusion
// pass: geometry takes `sphere_col` where the key light reaches it and a dim bounce of the
// same colour with its channels turned (a complementary hue) where it does not, all times its
// occlusion; the background keeps its clear colour, brighter toward the top.
uniform sampler2D render;       // unit 0: the plain picture
uniform sampler2D ssao;         // unit 1: occlusion (r), key light (g), geometry mask (b)
uniform float uv_mul;           // scale of the occlusion lookup about the centre: below 1 the
                                // occlusion spreads a little outward, a soft contact shadow
uniform float discard_limit;    // occlusion lighter than this counts as none, which keeps the
                                // faint grain of the kernel off open faces
uniform vec3 sphere_col;

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec4 plain = texture2D(render, uv);
    vec4 shading = texture2D(ssao, uv);
    float open = texture2D(ssao, (uv - 0.5) * uv_mul + 0.5).r;
    open = open > discard_limit ? 1.0 : open;
    float geometry = shading.b;
    vec3 lit = mix(0.3 * sphere_col.gbr + 0.1 * sphere_col, 1.15 * sphere_col, shading.g);
    vec3 sky = vec3(0.55 + 0.9 * uv.y);
    vec3 colour = mix(sky, lit * open, geometry);
    gl_FragColor = vec4(plain.rgb * colour, 1.0);
}

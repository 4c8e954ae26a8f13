#version 120
// Emission, the scene's ambient light and the light bounced about the room on the textured
// material (texture on unit 0: the shadow cube is not bound during the ambient pass); the
// bounce takes the surface's diffuse colour, as in the untextured pass.
uniform sampler2D texture;

void main()
{
    vec4 base = texture2D(texture, gl_TexCoord[0].st);
    vec3 bounce = gl_LightModel.ambient.rgb + gl_FrontMaterial.diffuse.rgb;
    vec3 colour = gl_FrontMaterial.emission.rgb + gl_FrontMaterial.ambient.rgb * bounce * base.rgb;
    gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a * base.a);
}

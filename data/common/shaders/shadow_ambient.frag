#version 120
// Emission, the scene's ambient light on the material, and light bounced about the room: the
// material's ambient reflectance takes the surface's own diffuse colour, so that faces no lamp
// reaches still show what they are made of. The lit passes are added on top.
void main()
{
    vec3 bounce = gl_LightModel.ambient.rgb + gl_FrontMaterial.diffuse.rgb;
    vec3 colour = gl_FrontMaterial.emission.rgb + gl_FrontMaterial.ambient.rgb * bounce;
    gl_FragColor = vec4(colour, gl_FrontMaterial.diffuse.a);
}

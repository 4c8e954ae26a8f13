// COLLADA reader: documents written here (and the committed ones under tests/data/collada) are
// read without GL; the images the materials ask for are listed, and only decoded where a test
// needs a texture made.
#include "util/objects3d/dae_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/lower_case.h"
#include "test_support.h"
#include "util/data/data.h"
#include "util/objects3d/dae_loader.h"

namespace {

// The paths of the images the last load asked for, in the order asked.
std::vector<std::string> requested;

// Replaces the contents of the global requested with the paths of the last load, in the order the
// load reported them.
void list_requested(const std::vector<MaterialImage>& images) {
    requested.clear();
    for (const MaterialImage& image : images) requested.push_back(image.path);
}

// Archives hold lower-cased names: an image is taken to be there under any lower-cased file
// name, and under another name when the file is there.
bool image_there(const char* path) {
    // For "Models/Wood.PNG" the name is "Wood.PNG", which is not all lower case, so it counts as
    // there only if data_file_exists finds the path; "Models/wood.png" always counts.
    const char* slash = strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    return lower_case(name) == name || data_file_exists(path);
}

// Loads with image_there as the existence check, no notes list, and an image list that
// list_requested then records; name sets the folder images are resolved under and appears in every
// report.
SceneTables load(const std::string& doc, const char* name = "Models/scene.dae") {
    SceneTables t;
    std::vector<MaterialImage> images;
    read_collada(doc.data(), doc.size(), name, t, {image_there, nullptr, &images});
    list_requested(images);
    return t;
}

// Returns the text of the fatal report the load raises, so a test compares reports as strings
// without ending the process.
std::string fatal_of(const std::string& doc) {
    return fatal_message_of([&] { load(doc); });
}

// Wraps the libraries and one visual scene with id s; the scene's body holds the nodes.
std::string collada(const std::string& libraries, const std::string& scene) {
    return "<?xml version=\"1.0\"?>\n<COLLADA>" + libraries + "<library_visual_scenes><visual_scene id=\"s\">" + scene +
           "</visual_scene></library_visual_scenes></COLLADA>";
}

// The accessor reads count elements of stride values each from the float array id + "-a"; count ×
// stride should equal the number of values, as the short accessor test checks.
std::string source(const std::string& id, const std::string& values, int count, int stride) {
    return "<source id=\"" + id + "\"><float_array id=\"" + id + "-a\">" + values +
           "</float_array><technique_common><accessor source=\"#" + id + "-a\" count=\"" + std::to_string(count) +
           "\" stride=\"" + std::to_string(stride) + "\"/></technique_common></source>";
}

// Eight positions, four normals, four texture coordinates; `prims` uses the inputs below.
std::string geometry(const std::string& id, const std::string& prims) {
    // 8 × 3 = 24 position values, 4 × 3 = 12 normal values and 4 × 2 = 8 texture coordinate
    // values; positions are reached only through the <vertices> element id + "-vtx".
    return "<geometry id=\"" + id + "\"><mesh>" +
           source(id + "-pos", "0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1", 8, 3) +
           source(id + "-nrm", "0 0 1 0 1 0 1 0 0 0 0 -1", 4, 3) + source(id + "-uv", "0 0 1 0 1 1 0 1", 4, 2) +
           "<vertices id=\"" + id + "-vtx\"><input semantic=\"POSITION\" source=\"#" + id + "-pos\"/></vertices>" +
           prims + "</mesh></geometry>";
}

// Offsets 0, 1 and 2 make each corner in <p> a triple: vertex, normal, texture coordinate.
std::string inputs(const std::string& id) {
    return "<input semantic=\"VERTEX\" source=\"#" + id + "-vtx\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#" +
           id + "-nrm\" offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#" + id + "-uv\" offset=\"2\"/>";
}

// One geometry Box and one node Box that instances it; extra libraries go before the geometry
// library.
std::string box_scene(const std::string& prims, const std::string& libraries = "") {
    return collada(libraries + "<library_geometries>" + geometry("Box", prims) + "</library_geometries>",
                   "<node id=\"Box\"><instance_geometry url=\"#Box\"/></node>");
}

// With one input at offset 0, each index in <p> is one corner.
std::string with_vertex_only(const std::string& p) {
    return "<triangles><input semantic=\"VERTEX\" source=\"#Box-vtx\" offset=\"0\"/><p>" + p + "</p></triangles>";
}

// ---- meshes ------------------------------------------------------------------------------

TEST(DaeLoader, PolygonsBecomeFansAndTrianglesSetTheOffsetsOfTheWholeMesh) {
    // The triangles give triples (0,0,0), (1,1,1), (2,2,2); the polygons give five triples and so
    // one five-corner polygon.
    SceneTables t = load(box_scene("<triangles>" + inputs("Box") + "<p>0 0 0 1 1 1 2 2 2</p></triangles>" +
                                   "<polygons><input semantic=\"VERTEX\" source=\"#Box-vtx\" offset=\"0\"/>"
                                   "<p>0 3 3 1 2 1 2 1 2 3 0 3 4 0 0</p></polygons>"));
    ASSERT_EQ(t.geom_objects.size(), 2u);
    EXPECT_EQ(t.geom_objects[0]->ivertices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(t.geom_objects[0]->itexcoords, (std::vector<int32_t>{0, 1, 2}));
    // The polygons element names only VERTEX, yet its tuples are read with the triangles' three.
    EXPECT_EQ(t.geom_objects[1]->ivertices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(t.geom_objects[1]->inormals, (std::vector<int32_t>{3, 2, 1, 3, 1, 0, 3, 0, 0}));
    // Both primitive elements become objects of the one mesh.
    EXPECT_EQ(t.geom_objects[1]->mesh_ptr, t.meshes[0].get());
    // Node 0 is the root, so the Box node is node 1 and holds both objects.
    EXPECT_EQ(t.nodes[1]->objects, (std::vector<int32_t>{0, 1}));
    // The stride comes from the texture coordinate accessor, two values each.
    EXPECT_EQ(t.meshes[0]->texcoords_stride, 2);

    // Normals given in <vertices> are indexed as the positions.
    std::string per_vertex = box_scene(with_vertex_only("0 1 3"));
    // The offset 7 skips -pos"/>, so the NORMAL input goes in just before </vertices>.
    per_vertex.replace(per_vertex.find("-pos\"/></vertices>") + 7, 0,
                       "<input semantic=\"NORMAL\" source=\"#Box-nrm\"/>");
    const SceneTables v = load(per_vertex);
    // The indices 0 1 3 serve as both position and normal indices.
    EXPECT_EQ(v.geom_objects[0]->inormals, (std::vector<int32_t>{0, 1, 3}));
    // 4 normals × 3 values.
    EXPECT_EQ(v.meshes[0]->normals.size(), 12u);
}

TEST(DaeLoader, PolylistsStripsAndFansAreTriangulatedWithTheSameChecks) {
    // One VERTEX input at offset 0, so each index is one corner in the three elements below.
    const std::string vertex = "<input semantic=\"VERTEX\" source=\"#Box-vtx\" offset=\"0\"/>";
    // A quad and a triangle, as a non-triangulating exporter writes them, with its trailing space.
    SceneTables t = load(box_scene("<polylist count=\"2\">" + vertex + "<vcount>4 3 </vcount><p>0 1 2 3 4 5 6</p></polylist>" +
                                   "<tristrips>" + vertex + "<p>0 1 2 3 4</p></tristrips>" +
                                   "<trifans>" + vertex + "<p>7 0 1 2</p></trifans>"));
    ASSERT_EQ(t.geom_objects.size(), 3u);
    // vcount 4 3: the quad 0 1 2 3 is fanned into 0 1 2 and 0 2 3, then 4 5 6 is taken as it is.
    EXPECT_EQ(t.geom_objects[0]->ivertices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    // Every second triangle of a strip turned, so that all face the same way.
    EXPECT_EQ(t.geom_objects[1]->ivertices, (std::vector<int32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    // The fan 7 0 1 2 shares corner 7: 7 0 1 and 7 1 2.
    EXPECT_EQ(t.geom_objects[2]->ivertices, (std::vector<int32_t>{7, 0, 1, 7, 1, 2}));
    EXPECT_EQ(t.nodes[1]->objects, (std::vector<int32_t>{0, 1, 2}));

    // After the first polygon's 4 corners, 3 of the 7 remain for a second polygon that asks for 4;
    // names appear lower-cased in reports, Box as box.
    EXPECT_EQ(fatal_of(box_scene("<polylist>" + vertex + "<vcount>4 4</vcount><p>0 1 2 3 4 5 6</p></polylist>")),
              "The polylist of geometry box gives a polygon of 4 corners where 3 are left, in Models/scene.dae");
    // The vcount sum, 3, must equal the corners in <p>, 4.
    EXPECT_EQ(fatal_of(box_scene("<polylist>" + vertex + "<vcount>3</vcount><p>0 1 2 3</p></polylist>")),
              "The polylist of geometry box counts 3 corners in <vcount> and 4 in <p>, in Models/scene.dae");
    // A negative count is reported with the same text as one too large.
    EXPECT_EQ(fatal_of(box_scene("<polylist>" + vertex + "<vcount>-1</vcount><p>0 1 2</p></polylist>")),
              "The polylist of geometry box gives a polygon of -1 corners where 3 are left, in Models/scene.dae");
    EXPECT_EQ(fatal_of(box_scene("<polylist>" + vertex + "<p>0 1 2</p></polylist>")),
              "The polylist of geometry box has no <vcount> in Models/scene.dae");
    EXPECT_EQ(fatal_of(box_scene("<tristrips>" + vertex + "<p>0 1</p></tristrips>")),
              "<p> of geometry box holds 2 corners, too few for a triangle strip, in Models/scene.dae");
    // Index 9 is past the 8 positions, and fans are checked the same way as triangles.
    EXPECT_EQ(fatal_of(box_scene("<trifans>" + vertex + "<p>0 1 9</p></trifans>")),
              "Index 9 in <p> of geometry box is outside its vertex source of 8 elements in Models/scene.dae");
}

TEST(DaeLoader, ListsMaySpanLinesAndTabsAndUseDecimalCommas) {
    // The index list spreads over newlines, tabs, doubled spaces and a CR LF ending.
    std::string doc = box_scene(with_vertex_only("\n\t\t0 1 2\n\t\t3\t 4  5\r\n"));
    // The 11 characters "1 0 0 1 1 0" become the same six numbers split by a newline and tabs,
    // with 1.5 written as "1,5" as the third position's x.
    doc.replace(doc.find("1 0 0 1 1 0"), 11, "1\n0 0\t\t1,5 1 0");
    // The translation is also written with decimal commas.
    doc.replace(doc.find("</node>"), 7, "<translate>1,25 -0,5 2</translate></node>");
    SceneTables t = load(doc);
    EXPECT_EQ(t.geom_objects[0]->ivertices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(t.meshes[0]->vertices.size(), 24u);
    // Value 6 is the x of the third position: 1,5 read as 1.5.
    EXPECT_EQ(t.meshes[0]->vertices[6], 1.5f);
    // Elements 12 and 13 hold the translation, as in a column-major matrix.
    EXPECT_EQ(t.nodes[1]->local_matrix.m[12], 1.25f);
    EXPECT_EQ(t.nodes[1]->local_matrix.m[13], -0.5f);
}

TEST(DaeLoader, DamagedIndicesAreReportedNotFollowed) {
    // The 8 positions take indices 0 to 7, so 8 is one past the end.
    EXPECT_EQ(fatal_of(box_scene(with_vertex_only("0 1 8"))),
              "Index 8 in <p> of geometry box is outside its vertex source of 8 elements in Models/scene.dae");
    EXPECT_EQ(fatal_of(box_scene(with_vertex_only("0 -1 2"))),
              "Index -1 in <p> of geometry box is outside its vertex source of 8 elements in Models/scene.dae");
    // The second triple (1,4,1) names normal 4 of normals 0 to 3.
    EXPECT_EQ(fatal_of(box_scene("<triangles>" + inputs("Box") + "<p>0 0 0 1 4 1 2 2 2</p></triangles>")),
              "Index 4 in <p> of geometry box is outside its normal source of 4 elements in Models/scene.dae");
    // Four corners do not make whole triangles.
    EXPECT_EQ(fatal_of(box_scene(with_vertex_only("0 1 2 3"))),
              "<p> of geometry box holds 4 corners, not whole triangles, in Models/scene.dae");
    // Eight indices do not divide into triples of three inputs.
    EXPECT_EQ(fatal_of(box_scene("<triangles>" + inputs("Box") + "<p>0 0 0 1 1 1 2 2</p></triangles>")),
              "<p> of geometry box holds 8 indices, not whole tuples of 3, in Models/scene.dae");
    // Six indices with three inputs give a polygon of two corners, which the polygon parse
    // refuses.
    EXPECT_EQ(fatal_of(box_scene("<polygons>" + inputs("Box") + "<p>0 0 0 1 1 1</p></polygons>")),
              "Failed assert parse_indices_from_polygons_string( &geom_object->ivertices, ind_el->GetText(), "
              "geom_object->mesh_ptr->offvertex, geom_object->mesh_ptr->stride )");
    std::string short_accessor = box_scene(with_vertex_only("0 1 2"));
    // Count 9 × stride 3 asks for 27 values, but the array holds 24.
    short_accessor.replace(short_accessor.find("count=\"8\""), 9, "count=\"9\"");
    EXPECT_EQ(fatal_of(short_accessor), "Accessor of source box-pos of geometry box counts 9 elements of 3 values, but "
                                         "its array holds 24 values, in Models/scene.dae");
    // A mesh with only <lines> has no triangles or polygons to draw.
    EXPECT_EQ(fatal_of(box_scene("<lines/>")), "Found neither triangles nor polygons in mesh box");
    // The node instances Sphere, which no geometry has as its id; the warning comes out through
    // the fatal path.
    EXPECT_EQ(fatal_of(collada("<library_geometries>" + geometry("Box", with_vertex_only("0 1 2")) + "</library_geometries>",
                               "<node><instance_geometry url=\"#Sphere\"/></node>")),
              "    Warning: couldn't find matching geometry for sphere. Probably unsupported polygon description type\n");
}

TEST(DaeLoader, MalformedDocumentsEndInAReport) {
    // An empty document fails in the XML parse, and the report names the document.
    EXPECT_EQ(fatal_of(""), "Could not load Models/scene.dae. Error='Error document empty.'. Exiting.\n");
    // A document with no visual scene library fails after parsing.
    EXPECT_EQ(fatal_of("<COLLADA/>"), "node_visual_scenes is NULL");
    std::string nested;
    // 1001 nested <a> elements go one level past the 1000 allowed.
    for (int i = 0; i < 1001; ++i) nested += "<a>";
    EXPECT_EQ(fatal_of(nested),
              "Could not load Models/scene.dae. Error='Elements nested deeper than 1000 levels'. Exiting.\n");
    std::string deep;
    // The "</a>" inside attribute values and comments closes nothing, so 2000 unclosed <a> still
    // pass the depth limit.
    for (int i = 0; i < 2000; ++i) deep += "<a x=\"</a>\"><!-- </a> -->";
    EXPECT_NE(fatal_of(deep).find("nested deeper"), std::string::npos);
    // A node with no id is named default_node, and a 4 × 3 matrix is refused.
    EXPECT_EQ(fatal_of(collada("", "<node><matrix>1 0 0 0 0 1 0 0 0 0 1 0</matrix></node>")),
              "The matrix of node default_node holds 12 values instead of 16 in Models/scene.dae");
}

// ---- materials ---------------------------------------------------------------------------

std::string effect(const std::string& id, const std::string& shading, const std::string& params = "") {
    // params, such as newparam surfaces and samplers, come before the phong technique.
    return "<effect id=\"" + id + "\"><profile_COMMON>" + params + "<technique sid=\"common\"><phong>" + shading +
           "</phong></technique></profile_COMMON></effect>";
}

std::string material(const std::string& id, const std::string& fx) {
    return "<material id=\"" + id + "\"><instance_effect url=\"#" + fx + "\"/></material>";
}

TEST(DaeLoader, MaterialsBindBySymbolWithTheSuffixRetryAndTheDummyFirst) {
    // The material ids differ in their suffix and case from the symbols the geometries use.
    std::string libraries = "<library_materials>" + material("Red-material", "Red-fx") + material("BLUE", "Blue-fx") +
                            "</library_materials><library_effects>" +
                            effect("Red-fx", "<shininess><float>300</float></shininess>") +
                            effect("Blue-fx", "<diffuse><color>0 0 1 1</color></diffuse>") + "</library_effects>";
    std::string doc = collada(libraries + "<library_geometries>" +
                                  geometry("A", "<triangles material=\"Red\">" + inputs("A") + "<p>0 0 0 1 1 1 2 2 2</p></triangles>") +
                                  geometry("B", "<triangles material=\"SYM\">" + inputs("B") + "<p>0 0 0 1 1 1 2 2 2</p></triangles>") +
                                  geometry("C", "<triangles>" + inputs("C") + "<p>0 0 0 1 1 1 2 2 2</p></triangles>") +
                                  "</library_geometries>",
                              "<node><instance_geometry url=\"#A\"/><instance_geometry url=\"#B\"><bind_material>"
                              "<technique_common><instance_material symbol=\"Sym\" target=\"#BLUE\"/>"
                              "</technique_common></bind_material></instance_geometry><instance_geometry url=\"#C\"/></node>");
    SceneTables t = load(doc);
    ASSERT_EQ(t.materials.size(), 3u);
    // Material 0 is always the dummy, so the document's materials begin at index 1.
    EXPECT_EQ(t.materials[0]->name, "dummy");
    EXPECT_FLOAT_EQ(t.materials[0]->diffuse.x, 0.6f);
    // The symbol Red names no material, so the load retries with the -material suffix and finds
    // red-material.
    EXPECT_EQ(t.geom_objects[0]->material, "red-material");
    EXPECT_EQ(t.geom_objects[0]->material_index, 1);
    // Shininess 300 is halved twice, to 150 and then to 75, to come under 128.
    EXPECT_EQ(t.materials[1]->shininess, 75.0f);
    // Symbol SYM binds to instance_material symbol Sym with names compared lower-cased, and so
    // reaches BLUE, material 2.
    EXPECT_EQ(t.geom_objects[1]->material_index, 2);
    EXPECT_EQ(t.materials[2]->diffuse.z, 1.0f);
    // A geometry with no material attribute falls back to the dummy.
    EXPECT_EQ(t.geom_objects[2]->material_index, 0);

    doc.replace(doc.find("target=\"#BLUE\""), 14, "target=\"#Green\"");
    // The symbol binds, but its target names no material, even after the suffix is added.
    EXPECT_EQ(fatal_of(doc), "Couldn't find material \"green-material\" entry for object \"b\". Corrupt file?");
    // The only material points at effect other, so the effect fx has no material to go to.
    EXPECT_EQ(fatal_of(collada("<library_materials>" + material("M", "other") + "</library_materials><library_effects>" +
                                   effect("fx", "") + "</library_effects>",
                               "")),
              "Couldn't find material fx match for fx");
}

TEST(DaeLoader, TransparencyFollowsTheOpaqueMode) {
    auto alpha = [](const std::string& opaque) {
        SceneTables t = load(collada("<library_materials>" + material("m", "fx") + "</library_materials><library_effects>" +
                                         effect("fx", "<transparent" + opaque + "><color>1 1 1 1</color></transparent>"
                                                      "<transparency><float>0.25</float></transparency>") +
                                         "</library_effects>",
                                     ""));
        // Ambient and diffuse carry the same alpha.
        EXPECT_EQ(t.materials[1]->ambient.w, t.materials[1]->diffuse.w);
        return t.materials[1]->diffuse.w;
    };
    // With no opaque attribute the alpha is 1 − 0.25 = 0.75.
    EXPECT_FLOAT_EQ(alpha(""), 0.75f);
    // Under A_ONE the transparency is taken as the alpha itself.
    EXPECT_FLOAT_EQ(alpha(" opaque=\"A_ONE\""), 0.25f);
}

TEST(DaeLoader, TexturesResolveThroughSamplerAndSurfaceUnderTheDocumentFolder) {
    std::string params = "<newparam sid=\"Wood-surface\"><surface type=\"2D\"><init_from>Wood_Image</init_from></surface>"
                         "</newparam><newparam sid=\"Wood-sampler\"><sampler2D><source>Wood-surface</source></sampler2D>"
                         "</newparam>";
    // Only the file name is kept from a Windows-style path; it is lower-cased and placed beside
    // the document, so C:\Art/Maps\Wood.PNG becomes Models/wood.png.
    std::string libraries = "<library_images><image id=\"Wood_Image\"><init_from>C:\\Art/Maps\\Wood.PNG</init_from></image>"
                            "<image id=\"Glow\"><init_from>glow.tga</init_from></image></library_images>"
                            "<library_materials>" + material("m", "fx") + "</library_materials><library_effects>" +
                            effect("fx", "<ambient><color>0.3 0.6 0.2 1</color></ambient>"
                                         "<diffuse><texture texture=\"Wood-sampler\" texcoord=\"UV\"/></diffuse>"
                                         "<glow><texture texture=\"Glow\"/></glow>",
                                   params) +
                            "</library_effects>";
    SceneTables t = load(box_scene("<triangles material=\"m\">" + inputs("Box") + "<p>0 0 0 1 1 1 2 2 2</p></triangles>",
                                   libraries));
    // Diffuse is asked for before glow, and glow names its image directly, without a sampler.
    EXPECT_EQ(requested, (std::vector<std::string>{"Models/wood.png", "Models/glow.tga"}));
    const Material& m = *t.materials[1];
    EXPECT_EQ(m.diff_tex_fname, "Models/wood.png");
    EXPECT_EQ(m.glow_tex_fname, "Models/glow.tga");
    // With a diffuse texture the ambient colour is doubled and capped at 1: 0.3 → 0.6, 0.6 → 1.2 →
    // 1.0, 0.2 → 0.4.
    EXPECT_FLOAT_EQ(m.diffuse.x, 0.6f);
    EXPECT_FLOAT_EQ(m.diffuse.y, 1.0f);
    EXPECT_FLOAT_EQ(m.diffuse.z, 0.4f);
    EXPECT_TRUE(t.geom_objects[0]->textured);

    // Without an ambient colour to double, the texture is drawn as it is, opaque.
    std::string no_ambient = libraries;
    no_ambient.erase(no_ambient.find("<ambient>"), std::string("<ambient><color>0.3 0.6 0.2 1</color></ambient>").size());
    SceneTables plain = load(box_scene(with_vertex_only("0 1 2"), no_ambient));
    EXPECT_EQ(plain.materials[1]->diffuse.x, 1.0f);
    EXPECT_EQ(plain.materials[1]->diffuse.w, 1.0f);
    EXPECT_FALSE(plain.materials[1]->is_transparent());

    // Nor does a black one, as most exporters write: black doubled is black.
    std::string black = libraries;
    black.replace(black.find("0.3 0.6 0.2 1"), 13, "0 0 0 1");
    const Vec4 drawn = load(box_scene(with_vertex_only("0 1 2"), black)).materials[1]->diffuse;
    // All four components at 1 give 4: white and opaque.
    EXPECT_EQ(drawn.x + drawn.y + drawn.z + drawn.w, 4.0f);

    std::string broken = libraries;
    // The 20 characters "<source>Wood-surface" are replaced, so the sampler names a surface that
    // is not there.
    broken.replace(broken.find("<source>Wood-surface"), 20, "<source>Oak-surface");
    EXPECT_EQ(fatal_of(box_scene(with_vertex_only("0 1 2"), broken)), "Couldn't find match for texture surface oak-surface");
    // Where no image is there the surface is drawn untextured; one that is there but does not
    // decode ends the load, as it would end a run.
    const std::string doc = box_scene(with_vertex_only("0 1 2"), libraries);
    // The document below has no folder in its name, so its images are looked for by
    // data_file_exists in the working folder this test sets up.
    TempFolder folder(true);
    SceneTables untextured;
    std::vector<MaterialImage> images;
    // The images pointer gets the textures to make; with no image found it stays empty.
    read_collada(doc.data(), doc.size(), "scene.dae", untextured, {data_file_exists, nullptr, &images});
    EXPECT_TRUE(untextured.materials[1]->diff_tex_fname.empty());
    EXPECT_FALSE(untextured.geom_objects[0]->textured);
    EXPECT_TRUE(images.empty());
    // touch makes an empty wood.png: found, but with nothing to decode.
    ASSERT_EQ(system("touch wood.png"), 0);
    EXPECT_EQ(fatal_message_of([&] {
                  SceneTables u;
                  std::vector<MaterialImage> found;
                  read_collada(doc.data(), doc.size(), "scene.dae", u, {data_file_exists, nullptr, &found});
                  // DECODED_ONLY decodes the found images, and the empty file fails there, not in
                  // read_collada.
                  make_material_textures(u, found, MaterialImages::DECODED_ONLY);
              }),
              "Failed to load texture wood.png");
}

// ---- cameras and lights ------------------------------------------------------------------

// Textures are made in the order the effects ask for their images, and a packed build stores
// the images in that order; a converted scene has no effects and asks material by material.
TEST(DaeLoader, ImagesAreAskedForEffectByEffectEachMaterialItsOwn) {
    // Materials are declared mb, ma, ma2, so they are indices 1, 2 and 3 after the dummy; effects
    // are declared fa, then fb.
    const std::string libraries =
        "<library_images><image id=\"a\"><init_from>a.png</init_from></image>"
        "<image id=\"b\"><init_from>b.png</init_from></image></library_images><library_materials>" +
        material("mb", "fb") + material("ma", "fa") + material("ma2", "fa") + "</library_materials><library_effects>" +
        effect("fa", "<diffuse><texture texture=\"a\"/></diffuse><glow><texture texture=\"b\"/></glow>") +
        effect("fb", "<diffuse><texture texture=\"b\"/></diffuse>") + "</library_effects>";
    SceneTables t;
    std::vector<MaterialImage> images;
    const std::string doc = collada(libraries, "");
    read_collada(doc.data(), doc.size(), "m/s.dae", t, {image_there, nullptr, &images});
    auto listed = [](const std::vector<MaterialImage>& list) {
        std::string out;
        // Each entry is written as material index, d or g for diffuse or glow, then path.
        for (const MaterialImage& i : list) out += std::to_string(i.material) + (i.glow ? "g " : "d ") + i.path + ";";
        return out;
    };
    // Effect fa first, for each material that uses it (2, then 3), diffuse before glow; then fb
    // for material 1.
    EXPECT_EQ(listed(images), "2d m/a.png;2g m/b.png;3d m/a.png;3g m/b.png;1d m/b.png;");
    // material_images lists the same images ordered by material index.
    EXPECT_EQ(listed(material_images(t)), "1d m/b.png;2d m/a.png;2g m/b.png;3d m/a.png;3g m/b.png;");
}

TEST(DaeLoader, TexturesAreFoundUnderTheirNameAsWrittenThenLowerCased) {
    TempFolder folder(true);
    // The files exist with mixed-case names, so their names as written are found before any
    // lower-casing.
    ASSERT_EQ(system("mkdir -p data/models/maps && touch data/models/maps/Crate_Diffuse.png data/models/Plate.PNG "
                     "data/outside.png"), 0);
    auto path_of = [](const std::string& written) {
        const std::string libraries =
            "<library_images><image id=\"i\"><init_from>" + written + "</init_from></image></library_images>"
            "<library_materials>" + material("m", "fx") + "</library_materials><library_effects>" +
            effect("fx", "<diffuse><texture texture=\"i\"/></diffuse>", "") + "</library_effects>";
        return load(box_scene(with_vertex_only("0 1 2"), libraries), "data/models/scene.dae").materials[1]->diff_tex_fname;
    };
    // The backslash is read as a folder separator under the document's folder data/models.
    EXPECT_EQ(path_of("maps\\Crate_Diffuse.png"), "data/models/maps/Crate_Diffuse.png");
    // The URL's folders are dropped, and Plate.PNG is found beside the document.
    EXPECT_EQ(path_of("file:///C:/Users/art/Plate.PNG"), "data/models/Plate.PNG");
    // ./ and maps/.. are taken out before the lookup.
    EXPECT_EQ(path_of("./maps/../Plate.PNG"), "data/models/Plate.PNG");
    // Not found as written: the lower-cased name beside the document, as archives hold it.
    EXPECT_EQ(path_of("Missing.PNG"), "data/models/missing.png");
    // A relative path may not leave the show's data.
    EXPECT_EQ(path_of("../../outside.png"), "data/models/outside.png");
    EXPECT_EQ(path_of("../outside.png"), "data/outside.png");
}

TEST(DaeLoader, InstancedNodesAreCopiedWhereTheyAreNamed) {
    const std::string part = "<node id=\"Part\"><translate>1 0 0</translate><instance_geometry url=\"#Box\"/></node>";
    const std::string geometries = "<library_geometries>" + geometry("Box", with_vertex_only("0 1 2")) + "</library_geometries>";
    SceneTables t = load(collada(geometries + "<library_nodes>" + part + "</library_nodes>",
                                 "<node id=\"A\"><instance_node url=\"#Part\"/></node>"
                                 "<node id=\"B\"><translate>0 5 0</translate><instance_node url=\"#Part\"/></node>"));
    // Each instance_node copies Part under the node that names it, so Part appears twice.
    ASSERT_EQ(t.nodes.size(), 5u);  // the root, A and its copy of Part, B and its copy
    EXPECT_EQ(t.nodes[2]->name, "part");
    // The first copy sits under A (node 1), the second under B (node 3).
    EXPECT_EQ(t.nodes[2]->parent_index, 1);
    EXPECT_EQ(t.nodes[4]->parent_index, 3);
    // The copy keeps Part's geometry, object 0.
    EXPECT_EQ(t.nodes[4]->objects, (std::vector<int32_t>{0}));
    EXPECT_EQ(fatal_of(collada(geometries, "<node id=\"A\"><instance_node url=\"#Gone\"/></node>")),
              "Couldn't find matching node for gone. Corrupt file?");
    // A instances itself through B; C's instance of A is reached only after the loop is found.
    EXPECT_EQ(fatal_of(collada(geometries, "<node id=\"A\"><node id=\"B\"><instance_node url=\"#A\"/></node></node>"
                                           "<node id=\"C\"><instance_node url=\"#A\"/></node>")),
              "Node a is instanced inside itself in Models/scene.dae");
}

TEST(DaeLoader, CamerasAndLightsTakeTheirNodesWorldMatrixBelowTheRoot) {
    std::string libraries =
        "<library_cameras><camera id=\"Cam\"><optics><technique_common><perspective><xfov>49</xfov>"
        "<znear>0.5</znear><zfar>80</zfar></perspective></technique_common></optics></camera></library_cameras>"
        "<library_lights><light id=\"Sun\"><technique_common><directional><color>1 0.5 0</color></directional>"
        "</technique_common></light><light id=\"Lamp\"><technique_common><point><color>0.2 0.2 0.2</color>"
        "<linear_attenuation>0.1</linear_attenuation></point></technique_common></light>"
        "<light id=\"Sky\"><technique_common><ambient><color>0.1 0.1 0.1</color></ambient></technique_common></light>"
        "<light id=\"Area\"><technique_common><area/></technique_common></light></library_lights>";
    // The translation straight under the scene is the root's own and does not reach the nodes.
    SceneTables t = load(collada(libraries, "<translate>5 0 0</translate><node id=\"A\"><translate>1 0 0</translate>"
                                            "<node id=\"B\" type=\"JOINT\"><translate>0 2 0</translate><instance_camera url=\"#Cam\"/>"
                                            "<instance_light url=\"#Lamp\"/></node></node>"));
    // Root, A and B; the camera and light sit on B.
    ASSERT_EQ(t.nodes.size(), 3u);
    EXPECT_EQ(t.nodes[0]->name, "Master node");
    // B is a joint with no joint above it, so its depth is 0.
    EXPECT_EQ(t.nodes[2]->joint_depth, 0);
    const Camera& cam = *t.cameras[0];
    EXPECT_EQ(cam.name, "cam");
    EXPECT_EQ(cam.xfov, 49.0f);
    // No yfov is given, so it is left at -1.
    EXPECT_EQ(cam.yfov, -1.0f);
    EXPECT_EQ(cam.zfar, 80.0f);
    // B's world position is (1, 2, 0), from A's 1 along x and B's 2 along y; the view matrix is
    // its inverse, hence -1 and -2.
    EXPECT_FLOAT_EQ(cam.view.m[12], -1.0f);
    EXPECT_FLOAT_EQ(cam.view.m[13], -2.0f);
    // All four lights in the library are read, whether any node uses them or not.
    ASSERT_EQ(t.lights.size(), 4u);
    EXPECT_EQ(t.lights[0]->type, Light::DIRECTIONAL);
    EXPECT_FLOAT_EQ(t.lights[0]->diffuse.y, 0.5f);
    EXPECT_EQ(t.lights[1]->type, Light::POINT);
    EXPECT_FLOAT_EQ(t.lights[1]->linear_attenuation, 0.1f);
    // The point light takes the same world position, (1, 2).
    EXPECT_FLOAT_EQ(t.lights[1]->position.x, 1.0f);
    EXPECT_FLOAT_EQ(t.lights[1]->position.y, 2.0f);
    EXPECT_EQ(t.lights[2]->type, Light::AMBIENT);
    // The <area> light is read as a point light.
    EXPECT_EQ(t.lights[3]->type, Light::POINT);
    EXPECT_EQ(t.nodes[2]->cameras, (std::vector<int32_t>{0}));
    EXPECT_EQ(t.nodes[2]->lights, (std::vector<int32_t>{1}));

    // Blender writes an orthographic camera with xmag alone.
    SceneTables flat = load(collada("<library_cameras><camera id=\"Flat\"><optics><technique_common><orthographic>"
                                    "<xmag>3</xmag><znear>0.1</znear><zfar>50</zfar></orthographic></technique_common>"
                                    "</optics></camera></library_cameras>", ""));
    ASSERT_EQ(flat.cameras.size(), 1u);
    // ymag is missing and is left at -1.
    EXPECT_EQ(flat.cameras[0]->ortho, (std::vector<float>{3.0f, -1.0f}));
    EXPECT_EQ(flat.cameras[0]->zfar, 50.0f);
    // Neither perspective nor orthographic: the camera is refused.
    EXPECT_EQ(fatal_of(collada("<library_cameras><camera id=\"Lens\"><optics><technique_common><fisheye/>"
                               "</technique_common></optics></camera></library_cameras>", "")),
              "No camera perspective info found for camera lens");
    EXPECT_EQ(fatal_of(collada("", "<node><instance_light url=\"#Moon\"/></node>")),
              "Couldn't find matching light for moon. Corrupt file?");
}

// ---- skins and animations ----------------------------------------------------------------

std::string identity2 = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// The bind shape matrix is written row by row with 3 as the x translation; three weights and two
// joints, with <v> holding joint, weight pairs counted by vcount for each of the three vertices.
std::string skin(const std::string& vcount, const std::string& v, const std::string& matrices = identity2) {
    return "<library_controllers><controller id=\"Rig\"><skin source=\"#Box\">"
           "<bind_shape_matrix>1 0 0 3 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>"
           "<source id=\"j\"><Name_array id=\"j-a\">Root\nTip</Name_array><technique_common><accessor source=\"#j-a\" "
           "count=\"2\"/></technique_common></source>" +
           source("w", "1 0.25 0.75", 3, 1) + source("ib", matrices, 2, 16) +
           "<joints><input semantic=\"JOINT\" source=\"#j\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#ib\"/></joints>"
           "<vertex_weights count=\"3\"><input semantic=\"JOINT\" source=\"#j\" offset=\"0\"/>"
           "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>" +
           vcount + "</vcount><v>" + v + "</v></vertex_weights></skin></controller></library_controllers>";
}

// Root and Tip are joint nodes; Body instances the controller whose skin draws Box.
std::string skinned(const std::string& controllers, const std::string& url = "#Rig") {
    return collada("<library_geometries>" + geometry("Box", "<triangles>" + inputs("Box") +
                                                                 "<p>0 0 0 1 1 1 2 2 2</p></triangles>") +
                       "</library_geometries>" + controllers,
                   "<node id=\"Root\" type=\"JOINT\"><node id=\"Tip\" type=\"JOINT\"/></node>"
                   "<node id=\"Body\"><instance_controller url=\"" + url + "\"/></node>");
}

TEST(DaeLoader, ControllersResolveJointsAfterTheTreeAndPrepareTheirObjects) {
    // vcount 1 2 1 reads <v> as (0,0) for vertex 0, (0,1) and (1,2) for vertex 1, and (1,0) for
    // vertex 2.
    SceneTables t = load(skinned(skin("1 2 1", "0 0 0 1 1 2 1 0")));
    ASSERT_EQ(t.controllers.size(), 1u);
    const Controller& c = *t.controllers[0];
    EXPECT_EQ(c.skin_source, "box");
    // Root and Tip are found as nodes 1 and 2 once the node tree is read.
    EXPECT_EQ(c.joints, (std::vector<int32_t>{1, 2}));
    // Tip is a joint under the joint Root, so its depth is 1.
    EXPECT_EQ(t.nodes[2]->joint_depth, 1);
    EXPECT_EQ(c.inv_bind_matrices.size(), 2u);
    // The 3 written fourth in the first row lands in element 12.
    EXPECT_FLOAT_EQ(c.bind_shape_matrix.m[12], 3.0f);  // transposed into column-major
    EXPECT_EQ(t.nodes[3]->controllers, (std::vector<int32_t>{0}));
    EXPECT_EQ(t.nodes[3]->objects, (std::vector<int32_t>{0}));
    // 24 values: a deformable copy of the 8 positions.
    EXPECT_EQ(t.geom_objects[0]->vertices_deformed.size(), 24u);
    // Vertex 1 takes normal 1, from the triple (1,1,1) in <p>.
    EXPECT_EQ(t.geom_objects[0]->normals_from_vertex[1], (std::vector<int32_t>{1}));

    const char* file = " in Models/scene.dae";
    // Joint indices run 0 to 1.
    EXPECT_EQ(fatal_of(skinned(skin("1 1 1", "0 0 2 1 1 2"))),
              std::string("Joint index 2 in <v> of controller rig is outside its 2 joints") + file);
    // Weight indices run 0 to 2.
    EXPECT_EQ(fatal_of(skinned(skin("1 1 1", "0 0 1 3 1 2"))),
              std::string("Weight index 3 in <v> of controller rig is outside its 3 weights") + file);
    // 1 + 2 + 1 = 4 influences need 8 values in <v>, not 6.
    EXPECT_EQ(fatal_of(skinned(skin("1 2 1", "0 0 1 1 1 2"))),
              std::string("<vcount> of controller rig adds up to 4 influences, but <v> holds 6 values,") + file);
    // 32 + 2 = 34 values.
    EXPECT_EQ(fatal_of(skinned(skin("1 1 1", "0 0 1 1 1 2", identity2 + " 0 0"))),
              std::string("Inverse bind matrices of controller rig hold 34 values, not a multiple of 16,") + file);
    // The instance names Rigg, which is not a controller id; it is reported as a warning.
    EXPECT_EQ(fatal_of(skinned(skin("1 1 1", "0 0 1 1 1 2"), "#Rigg")),
              "    Warning: couldn't find matching controller for rigg");
    // Joints named by their nodes' sid, as Blender writes them.
    std::string by_sid = skinned(skin("1 2 1", "0 0 0 1 1 2 1 0"));
    // The joint Tip is matched by the node's sid when its id differs.
    by_sid.replace(by_sid.find("<node id=\"Tip\""), 14, "<node id=\"Armature_Tip\" sid=\"Tip\"");
    EXPECT_EQ(load(by_sid).controllers[0]->joints, (std::vector<int32_t>{1, 2}));
    std::string lost = skinned(skin("1 1 1", "0 0 1 1 1 2"));
    lost.replace(lost.find("<node id=\"Tip\""), 14, "<node id=\"End\"");
    // One joint name matches no node.
    EXPECT_EQ(fatal_of(lost), std::string("Joint tip of controller rig names no node") + file);
    lost.replace(lost.find("<node id=\"Root\""), 15, "<node id=\"Hip\"");
    // With neither joint name matching, the report is the general lookup failure.
    EXPECT_EQ(fatal_of(lost), "    Couldn't look up joint strings!\n");
}

// Two keys at the given times; the output accessor's stride and param type choose how the values
// are read, and the interpolation names default to LINEAR, then BEZIER.
std::string animation(const std::string& target, const std::string& output, int stride, const char* type,
                      const std::string& times = "0 1", const std::string& interpolation = "LINEAR BEZIER") {
    return "<animation id=\"Anim\"><source id=\"in\"><float_array id=\"in-a\">" + times +
           "</float_array><technique_common><accessor source=\"#in-a\" count=\"2\"><param type=\"float\"/></accessor>"
           "</technique_common></source><source id=\"out\"><float_array id=\"out-a\">" + output +
           "</float_array><technique_common><accessor source=\"#out-a\" count=\"2\" stride=\"" + std::to_string(stride) +
           "\"><param type=\"" + type + "\"/></accessor></technique_common></source>"
           "<source id=\"ip\"><Name_array id=\"ip-a\">" + interpolation +
           "</Name_array><technique_common><accessor source=\"#ip-a\" count=\"2\"><param type=\"name\"/></accessor>"
           "</technique_common></source><sampler id=\"S\"><input semantic=\"INPUT\" source=\"#in\"/>"
           "<input semantic=\"OUTPUT\" source=\"#out\"/><input semantic=\"INTERPOLATION\" source=\"#ip\"/></sampler>"
           "<channel source=\"#S\" target=\"" + target + "\"/></animation>";
}

// Animations target the one node Box.
SceneTables animated(const std::string& animations) {
    return load(collada("<library_animations>" + animations + "</library_animations>", "<node id=\"Box\"/>"));
}

TEST(DaeLoader, AnimationsAsExportersGroupThemAndMatricesAnimatedBySid) {
    // An empty element, then channels grouped two levels deep, one of them animating the node's
    // <matrix sid="transform">, with the interpolation's type capitalised.
    std::string grouped = animation("Box/transform", identity2, 16, "float4x4");
    // The 11 characters type="name" become type="Name"; the capitalised type is still read as
    // names.
    grouped.replace(grouped.find("type=\"name\""), 11, "type=\"Name\"");
    // The empty Box-anim element yields no animation.
    SceneTables t = load(collada("<library_animations><animation id=\"Box-anim\"></animation><animation id=\"Clip\">"
                                 "<animation id=\"Bones\">" + grouped + animation("Box/translate", "0 0 0\n1 2 3", 3, "float") +
                                 "</animation></animation></library_animations>",
                                 "<node id=\"Box\"><matrix sid=\"transform\">" + identity2.substr(0, identity2.size() / 2) + "</matrix></node>"));
    ASSERT_EQ(t.animations.size(), 2u);
    EXPECT_EQ(t.animations[0]->kind, Animation::MATRIX);
    // The channel is named after its outermost group, clip.
    EXPECT_EQ(t.animations[0]->name, "clip");
    EXPECT_EQ(t.animations[0]->interpolation, (std::vector<int32_t>{Animation::LINEAR, Animation::BEZIER}));
    EXPECT_EQ(t.animations[1]->kind, Animation::TRANSLATION);
    // Both channels reach the Box node through its id before the slash.
    EXPECT_EQ(t.nodes[1]->animations, (std::vector<int32_t>{0, 1}));
    // A sid that names no matrix of its node is still unknown.
    EXPECT_EQ(fatal_of(collada("<library_animations>" + grouped + "</library_animations>", "<node id=\"Box\"/>")),
              "Unknown animation target box/transform");
}

TEST(DaeLoader, AnimationChannelsOfEachKindDriveTheirNode) {
    // The middle channel is wrapped in an <animation> that has no id.
    SceneTables t = animated(animation("Box/rotateZ.ANGLE", "0 90", 1, "float") +
                             "<animation>" + animation("Box/translate", "0 0 0\n1 2 3", 3, "float") + "</animation>" +
                             animation("Box/matrix", identity2, 16, "float4x4"));
    ASSERT_EQ(t.animations.size(), 3u);
    const Animation& r = *t.animations[0];
    EXPECT_EQ(r.name, "anim");
    EXPECT_EQ(r.target, "box");
    EXPECT_EQ(r.kind, Animation::ROTATION);
    EXPECT_EQ(r.axis.z, 1.0f);
    EXPECT_EQ(r.rotation_amount, (std::vector<float>{0, 90}));
    EXPECT_EQ(r.interpolation, (std::vector<int32_t>{Animation::LINEAR, Animation::BEZIER}));
    // The wrapper has no id, so the channel is named default_anim, not Anim.
    EXPECT_EQ(t.animations[1]->name, "default_anim");
    EXPECT_EQ(t.animations[1]->kind, Animation::TRANSLATION);
    // The second key's translation is (1, 2, 3).
    EXPECT_EQ(t.animations[1]->translation[1].z, 3.0f);
    EXPECT_EQ(t.animations[2]->kind, Animation::MATRIX);
    EXPECT_EQ(t.animations[2]->matrix.size(), 2u);
    EXPECT_EQ(t.nodes[1]->animations, (std::vector<int32_t>{0, 1, 2}));

    // Only rotate, translate and matrix targets are known; scale is not.
    EXPECT_EQ(fatal_of(collada("<library_animations>" + animation("Box/scale", "1 2", 1, "float") + "</library_animations>", "")),
              "Unknown animation target box/scale");
    // The times list holds 3 keys and the outputs hold 2.
    EXPECT_EQ(fatal_message_of([] { animated(animation("Box/rotateX.ANGLE", "0 90", 1, "float", "0 1 2")); }),
              "Animation anim has 3 key times but 2 output values in Models/scene.dae");
    // Five values at stride 3 leave a partial third key.
    EXPECT_EQ(fatal_message_of([] { animated(animation("Box/translate", "0 0 0 1 2", 3, "float")); }),
              "Failed assert 0 == ( i % 3 )\n 0 is 0\n ( i % 3 ) is 2");
    // 32 + 1 = 33 values.
    EXPECT_EQ(fatal_message_of([] { animated(animation("Box/matrix", identity2 + " 7", 16, "float4x4")); }),
              "Matrices of source out in animation anim hold 33 values, not a multiple of 16, in Models/scene.dae");
    // Only LINEAR and BEZIER are known; STEP is refused, lower-cased.
    EXPECT_EQ(fatal_message_of([] { animated(animation("Box/rotateY.ANGLE", "0 1", 1, "float", "0 1", "STEP STEP")); }),
              "Got unknown interpolation type step");
    // A float array of stride 2 is not a kind this reader takes.
    EXPECT_EQ(fatal_message_of([] { animated(animation("Box/rotateY.ANGLE", "0 1", 2, "float")); }),
              "Unsupported array of stride 2 and type float");
}

// ---- reports that end the process ----------------------------------------------------------

TEST(DaeLoaderDeathTest, DamagedDocumentsEndTheProcessWithTheirReport) {
    // The threadsafe style re-runs the test binary for each EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set in this process, so each EXPECT_EXIT child inherits it.
    setenv("ZORVANE_BATCH", "1", 1);
    // The report begins with the reader's source file and a line number.
    EXPECT_EXIT(load(box_scene(with_vertex_only("0 1 9"))), ::testing::ExitedWithCode(1),
                "Error in file src/util/objects3d/dae_reader:[0-9]+\n\nIndex 9 in <p> of geometry box is outside");
    EXPECT_EXIT(load(skinned(skin("1 1 1", "0 0 1 1 5 2"))), ::testing::ExitedWithCode(1),
                "Joint index 5 in <v> of controller rig is outside its 2 joints");
    SceneTables unused;
    // An empty options set; the file cannot be opened at all.
    EXPECT_EXIT(read_collada_file("/nonexistent/scene.dae", unused, {}), ::testing::ExitedWithCode(1),
                literal_regex("Could not load /nonexistent/scene.dae. Error='Failed to open file'. Exiting.\n"));
}

// ---- what a load leaves out ----------------------------------------------------------------

TEST(DaeLoader, NotesListWhatIsLeftOutOrDrawnOtherwise) {
    TempFolder folder(true);
    // Only the lower-case plate.png exists; Missing.PNG is in no form.
    ASSERT_EQ(system("mkdir -p data/models && touch data/models/plate.png"), 0);
    const std::string effects =
        "<library_images><image id=\"i\"><init_from>Missing.PNG</init_from></image>"
        "<image id=\"j\"><init_from>Plate.png</init_from></image></library_images><library_materials>" +
        material("m", "fx") + "</library_materials><library_effects>" +
        effect("fx", "<diffuse><texture texture=\"i\"/></diffuse><specular><texture texture=\"j\"/></specular>"
                     "<shininess><float>300</float></shininess>") +
        "</library_effects>";
    std::string prims = "<triangles material=\"m\">" + inputs("Box") +
                        "<input semantic=\"TEXCOORD\" source=\"#Box-uv2\" offset=\"2\" set=\"1\"/>"
                        "<input semantic=\"COLOR\" source=\"#Box-col\" offset=\"0\"/><p>0 0 0 1 1 1 2 2 2</p></triangles>"
                        "<lines><input semantic=\"VERTEX\" source=\"#Box-vtx\" offset=\"0\"/><p>0 1</p></lines>";
    // The first light Spot is empty; the second, with the same id, is a spot light.
    std::string doc = box_scene(prims, "<library_physics_models/><library_lights><light id=\"Spot\"/>"
                                       "<light id=\"Spot\"><technique_common><spot><color>1 1 1</color></spot>"
                                       "</technique_common></light></library_lights>" + effects +
                                       "<library_animations>" + animation("Box/translate", "0 0 0 1 1 1", 3, "float") +
                                       "</library_animations>");
    doc.replace(doc.find("</node>"), 7, "<lookat>0 0 1 0 0 0 0 1 0</lookat><instance_light url=\"#Spot\"/></node>");
    // A second visual scene, named other in its note, goes after the first.
    doc.replace(doc.find("</library_visual_scenes>"), 0, "<visual_scene id=\"Other\"/>");
    SceneTables t;
    DaeNotes notes;
    // Notes are collected and no image list is kept.
    read_collada(doc.data(), doc.size(), "data/models/scene.dae", t, {data_file_exists, &notes, nullptr});
    EXPECT_EQ(notes, (DaeNotes{
                         "<library_physics_models> ignored",
                         "visual scene other ignored: only the first is drawn",
                         "light spot: <spot> drawn as a point light",
                         "effect fx: image Missing.PNG not found (tried data/models/Missing.PNG, "
                         "data/models/missing.png), drawn untextured",
                         "effect fx: the texture of <specular> ignored",
                         "effect fx: shininess 300 halved to 75, the most GL takes is 128",
                         "geometry box: texture coordinates box-uv2 ignored, box-uv used",
                         "geometry box: vertex colours ignored",
                         "geometry box: <lines> ignored",
                         "animation anim of box: Bezier keys played as straight lines between the keys",
                         "node box: <lookat> ignored",
                     }));
    // The empty declaration of the light is not the one the node finds.
    ASSERT_EQ(t.lights.size(), 1u);
    // The node's light is the declared spot, stored as the only light.
    EXPECT_EQ(t.nodes[1]->lights, (std::vector<int32_t>{0}));
    // The surface whose image is missing is drawn in a light grey, untextured.
    const Material& m = *t.materials[1];
    EXPECT_TRUE(m.diff_tex_fname.empty());
    // Missing image: light grey 0.8, no texture.
    EXPECT_FLOAT_EQ(m.diffuse.x, 0.8f);
    EXPECT_FALSE(t.geom_objects[0]->textured);

    // Found only lower-cased: said so, and used.
    doc.replace(doc.find("texture=\"i\""), 11, "texture=\"j\"");
    SceneTables u;
    notes.clear();
    read_collada(doc.data(), doc.size(), "data/models/scene.dae", u, {data_file_exists, &notes, nullptr});
    // The image note takes the place the not-found note held.
    EXPECT_EQ(notes[3], "image Plate.png found only under its lower-cased name data/models/plate.png");
    EXPECT_EQ(u.materials[1]->diff_tex_fname, "data/models/plate.png");
}

// ---- committed documents -------------------------------------------------------------------

TEST(DaeLoader, CommittedDocumentsLoadWithTheirCounts) {
    struct Expected {
        const char* file;
        // Counts are compared one by one, and textures gives the exact paths asked for, in order.
        size_t cameras, lights, materials, meshes, objects, controllers, animations, nodes;
        std::vector<std::string> textures;
    };
    const std::string dir = std::string(ZORVANE_TEST_DATA) + "/collada/";
    const Expected documents[] = {
        {"textured_cube.dae", 1, 1, 2, 1, 1, 0, 0, 4, {dir + "crate.png"}},
        {"skinned_bones.dae", 0, 0, 2, 1, 1, 1, 2, 5, {}},
        {"blender_export.dae", 1, 1, 3, 2, 3, 0, 0, 5, {dir + "checker.png"}},
    };
    for (const Expected& e : documents) {
        SCOPED_TRACE(e.file);
        SceneTables t;
        std::vector<MaterialImage> images;
        read_collada_file((dir + e.file).c_str(), t, {data_file_exists, nullptr, &images});
        list_requested(images);
        EXPECT_EQ(t.cameras.size(), e.cameras);
        EXPECT_EQ(t.lights.size(), e.lights);
        EXPECT_EQ(t.materials.size(), e.materials);
        EXPECT_EQ(t.meshes.size(), e.meshes);
        EXPECT_EQ(t.geom_objects.size(), e.objects);
        EXPECT_EQ(t.controllers.size(), e.controllers);
        EXPECT_EQ(t.animations.size(), e.animations);
        EXPECT_EQ(t.nodes.size(), e.nodes);
        EXPECT_EQ(requested, e.textures);
        // Each path asked for must also be readable on disk.
        for (const std::string& path : requested) EXPECT_EQ(access(path.c_str(), R_OK), 0) << path;
    }
}

}  // namespace

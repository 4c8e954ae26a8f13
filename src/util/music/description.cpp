// Music description and controller template reader.
#include "util/music/description.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/fatal.h"
#include "util/data/data.h"
#include "util/music/modulators/adsr.h"
#include "util/music/modulators/arp.h"
#include "util/music/modulators/lfo.h"
#include "util/xml/xml_document.h"

namespace {

// Either returns a parsed document or stops the program: a file that cannot be opened or parsed
// never reaches a reader.
void load_document(TiXmlDocument& document, const char* path, std::set<std::string>* files_read) {
    // Named before it is opened: a file that is missing now may be written later.
    if (files_read) files_read->insert(path);
    FILE* f = open_file(path, "rb");
    if (!f) ZV_FATAL("Could not load %s. Error='Failed to open file'. Exiting.\n", path);
    if (!load_xml_document(document, f, path)) ZV_FATAL("Could not load %s. Error='%s'. Exiting.\n", path, document.ErrorDesc());
}

// The root element a reader needs; without it the fixed report, and on its next line the file
// and what TinyXML read instead.
TiXmlElement* root_of(TiXmlDocument& document, const char* wanted, const char* path) {
    TiXmlElement* element = document.FirstChildElement(wanted);
    if (!element) ZV_FATAL("element is NULL\n%s: %s", path, missing_root_reason(document, wanted).c_str());
    return element;
}

// The name only feeds the report; returning the element unchanged lets the checks nest inside the
// calls that use them.
TiXmlElement* require(TiXmlElement* element, const char* name) {
    if (!element) ZV_FATAL("%s is NULL", name);
    return element;
}

const char* text_of(TiXmlElement* element, const char* name) {
    const char* text = element->GetText();
    if (!text) ZV_FATAL("%s has no text", name);
    return text;
}

const char* attribute_of(TiXmlElement* element, const char* attribute, const char* element_name) {
    const char* value = element->Attribute(attribute);
    if (!value) ZV_FATAL("Missing attribute %s of %s", attribute, element_name);
    return value;
}

// %i takes decimal, 0x hexadecimal and leading-zero octal, so "010" reads as 8; text that starts
// with no number gives -1.
int read_int(TiXmlElement* element, const char* name) {
    int value = -1;
    sscanf(text_of(element, name), "%i", &value);
    return value;
}

// Text that starts with no number leaves `initial` in place.
float read_float(TiXmlElement* element, const char* name, float initial) {
    float value = initial;
    sscanf(text_of(element, name), "%f", &value);
    return value;
}

// "8", "8t" or "8T": the denominator and whether it is a triplet.
int read_denominator(TiXmlElement* element, const char* name, bool& triplet) {
    const char* text = text_of(element, name);
    int value = -1;
    char suffix[8] = {};
    // For example "8t" gives 8 with suffix "t", so triplet; "8" leaves the suffix empty, not
    // triplet; "8tt" has a two-character suffix and stops the program. A one-character suffix
    // other than t or T is read as not triplet. The width 7 keeps the suffix inside the eight-byte
    // buffer with its terminator.
    sscanf(text, "%i%7s", &value, suffix);
    if (strlen(suffix) > 1) ZV_FATAL("Unrecognized denominator: %s", text);
    triplet = suffix[0] == 't' || suffix[0] == 'T';
    return value;
}

// Matches are exact and case-sensitive: "Linear" is rejected.
int slope_of(TiXmlElement* element, const char* name) {
    const char* slope = attribute_of(element, "slope", name);
    if (strcmp(slope, "linear") == 0) return SLOPE_LINEAR;
    if (strcmp(slope, "exp") == 0) return SLOPE_EXP;
    if (strcmp(slope, "exp_inv") == 0) return SLOPE_EXP_INV;
    ZV_FATAL("Unrecognized slope type: %s", slope);
}

void check_unit(TiXmlElement* element, const char* name, const char* wanted) {
    const char* unit = attribute_of(element, "unit", name);
    if (strcmp(unit, wanted) != 0) ZV_FATAL("Unrecognized unit type: %s", unit);
}

// Reads, in this order, the wave, the tempo's numerator and denominator, the controller number and
// the template file, stopping at the first missing part. The template is joined onto `directory`,
// which is empty or ends in '/'.
std::unique_ptr<Modulator> read_lfo(TiXmlElement* lfo_element, const std::string& directory,
                                    std::set<std::string>* files_read) {
    TiXmlElement* wave_element =
        require(lfo_element->FirstChildElement("wave"), "lfo_element->FirstChildElement( \"wave\" )");
    const char* wave_text = text_of(wave_element, "wave");
    int wave;
    if (strcmp(wave_text, "sine") == 0) wave = WAVE_SINE;
    else if (strcmp(wave_text, "saw") == 0) wave = WAVE_SAW;
    else ZV_FATAL("Unrecognized LFO wave type: %s", wave_text);

    TiXmlElement* tempo_element = require(lfo_element->FirstChildElement("tempo"), "tempo_element");
    int numerator = read_int(require(tempo_element->FirstChildElement("numerator"),
                                     "tempo_element->FirstChildElement( \"numerator\" )"),
                             "numerator");
    bool triplet = false;
    int denominator = read_denominator(require(tempo_element->FirstChildElement("denominator"),
                                               "tempo_element->FirstChildElement( \"denominator\" )"),
                                       "denominator", triplet);
    TiXmlElement* controller = require(tempo_element->FirstChildElement("controller"),
                                       "tempo_element->FirstChildElement( \"controller\" )");
    int cc = read_int(require(controller->FirstChildElement("cc"),
                              "tempo_element->FirstChildElement( \"controller\" )->FirstChildElement( \"cc\" )"),
                      "cc");
    TiXmlElement* template_element =
        require(controller->FirstChildElement("template"),
                "tempo_element->FirstChildElement( \"controller\" )->FirstChildElement( \"template\" )");
    auto lfo = std::make_unique<LFO>(wave, cc, numerator, denominator, triplet);
    // The LFO is built first because the template's ranges are appended to it; going through
    // read_controller_template also records the template in files_read.
    read_controller_template((directory + attribute_of(template_element, "file", "template")).c_str(), *lfo, files_read);
    return lfo;
}

// All four phases are required. Sustain must be in "percent" and has no slope, so its slope stays
// 0; the others must be in "s" and name a slope. For example, an attack of 0.5 s at 120 bpm
// becomes 0.5 / 60 * 120 = 1 beat, and a sustain of 75 becomes 0.75.
std::unique_ptr<Modulator> read_envelope(TiXmlElement* env_element, float bpm) {
    struct Phase {
        const char* name;
        const char* null_name;
        float value;
        int slope;
    } phases[4] = {
        {"attack", "env_element->FirstChildElement( \"attack\" )", 1.0f, 0},
        {"decay", "env_element->FirstChildElement( \"decay\" )", 1.0f, 0},
        {"sustain", "env_element->FirstChildElement( \"sustain\" )", 1.0f, 0},
        {"release", "env_element->FirstChildElement( \"release\" )", 1.0f, 0},
    };
    for (auto& phase : phases) {
        TiXmlElement* element = require(env_element->FirstChildElement(phase.name), phase.null_name);
        bool is_sustain = strcmp(phase.name, "sustain") == 0;
        check_unit(element, phase.name, is_sustain ? "percent" : "s");
        if (!is_sustain) phase.slope = slope_of(element, phase.name);
        float value = read_float(element, phase.name, 1.0f);
        // Seconds become beats at the score's tempo; the sustain level is a percentage.
        phase.value = is_sustain ? value / 100.0f : value / 60.0f * bpm;
    }
    // The sustain is passed as a level alone, which is why its slope is never read.
    return std::make_unique<ADSR>(phases[0].value, phases[0].slope, phases[1].value, phases[1].slope,
                                  phases[2].value, phases[3].value, phases[3].slope);
}

// The pattern text is case-sensitive, and octaves, numerator and denominator are each required
// with the same rules as elsewhere.
std::unique_ptr<Modulator> read_arp(TiXmlElement* arp_element) {
    TiXmlElement* pattern_element =
        require(arp_element->FirstChildElement("pattern"), "arp_element->FirstChildElement( \"pattern\" )");
    const char* pattern_text = text_of(pattern_element, "pattern");
    int pattern;
    if (strcmp(pattern_text, "updown") == 0) pattern = ARP_UPDOWN;
    else if (strcmp(pattern_text, "up") == 0) pattern = ARP_UP;
    else if (strcmp(pattern_text, "down") == 0) pattern = ARP_DOWN;
    else ZV_FATAL("Unrecognized arp pattern: %s", pattern_text);
    int octaves = read_int(require(arp_element->FirstChildElement("octaves"),
                                   "arp_element->FirstChildElement( \"octaves\" )"),
                           "octaves");
    int numerator = read_int(require(arp_element->FirstChildElement("numerator"),
                                     "arp_element->FirstChildElement( \"numerator\" )"),
                             "numerator");
    bool triplet = false;
    int denominator = read_denominator(require(arp_element->FirstChildElement("denominator"),
                                               "arp_element->FirstChildElement( \"denominator\" )"),
                                       "denominator", triplet);
    return std::make_unique<Arp>(pattern, octaves, numerator, denominator, triplet);
}

}  // namespace

// The file must have a "unit" root holding a "template" with at least one "range"; ranges are
// appended in document order, and any missing min, max, numerator or denominator stops the
// program.
void read_controller_template(const char* path, Modulator& modulator, std::set<std::string>* files_read) {
    TiXmlDocument document;
    load_document(document, path, files_read);
    TiXmlElement* element = root_of(document, "unit", path);
    TiXmlElement* template_element =
        require(element->FirstChildElement("template"), "element->FirstChildElement( \"template\" )");
    TiXmlElement* cur_el = require(template_element->FirstChildElement("range"),
                                   "element->FirstChildElement( \"template\" )->FirstChildElement( \"range\" )");
    for (; cur_el; cur_el = cur_el->NextSiblingElement("range")) {
        int minimum = read_int(require(cur_el->FirstChildElement("min"), "cur_el->FirstChildElement( \"min\" )"), "min");
        int maximum = read_int(require(cur_el->FirstChildElement("max"), "cur_el->FirstChildElement( \"max\" )"), "max");
        TiXmlElement* value = require(cur_el->FirstChildElement("value"), "cur_el->FirstChildElement( \"value\" )");
        int numerator = read_int(require(value->FirstChildElement("numerator"),
                                         "cur_el->FirstChildElement( \"value\" )->FirstChildElement( \"numerator\" )"),
                                 "numerator");
        bool triplet = false;
        int denominator =
            read_denominator(require(value->FirstChildElement("denominator"),
                                     "cur_el->FirstChildElement( \"value\" )->FirstChildElement( \"denominator\" )"),
                             "denominator", triplet);
        // The casts to uint8_t wrap values outside 0..255, so a max of 256 becomes 0, and the -1
        // from an unreadable number becomes 255.
        modulator.add_tempo_range(static_cast<uint8_t>(minimum), static_cast<uint8_t>(maximum), numerator,
                                  denominator, triplet);
    }
}

std::unique_ptr<MidiFile> read_music_description(const char* path, float& bpm, LoadStreamFn load_stream,
                                                 void* data, std::set<std::string>* files_read) {
    TiXmlDocument document;
    load_document(document, path, files_read);
    std::string p = path;
    // For "music/song.xml" this gives "music/"; with no slash, npos + 1 wraps to 0 and the
    // directory is empty, so names resolve against the current folder.
    std::string directory = p.substr(0, p.find_last_of('/') + 1);
    TiXmlElement* element = root_of(document, "modulators", path);

    std::string stream = directory + attribute_of(element, "stream_filename", "modulators");
    // The stream is handed over before the score is read and is the one file never added to
    // files_read.
    if (load_stream) load_stream(data, stream.c_str());
    std::string midi_path = directory + attribute_of(element, "mididata_filename", "modulators");
    if (files_read) files_read->insert(midi_path);
    std::unique_ptr<MidiFile> midi = MidiFile::load(midi_path.c_str());
    if (!midi) ZV_FATAL("Failed to load %s", midi_path.c_str());
    // bpm is overwritten here, before any envelope is read, so envelope lengths are converted at
    // the score's own tempo.
    bpm = midi->tempo;

    // Every child element, whatever its name, binds to one track and must carry an "association"
    // attribute.
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* association = attribute_of(child, "association", child->Value());
        MidiTrack* track = nullptr;
        // The first track with a matching name wins; later tracks of the same name never receive
        // modulators.
        for (auto& t : midi->tracks)
            if (!track && t.has_name && t.name == association) track = &t;
        // Only tracks with notes are kept: a modulator for any other could never sound.
        if (!track) ZV_FATAL("No MIDI track named %s for the modulator in %s", association, path);

        std::unique_ptr<Modulator> modulator;
        // A child holding more than one of these gets only the first found in the order lfo,
        // envelope, arp. A child with none adds nothing but may still carry an intensity.
        if (TiXmlElement* lfo = child->FirstChildElement("lfo")) modulator = read_lfo(lfo, directory, files_read);
        else if (TiXmlElement* env = child->FirstChildElement("envelope")) modulator = read_envelope(env, bpm);
        else if (TiXmlElement* arp = child->FirstChildElement("arp")) modulator = read_arp(arp);
        if (modulator) track->modulators.push_back(std::move(modulator));

        if (TiXmlElement* intensity = child->FirstChildElement("intensity")) {
            const char* unit = attribute_of(intensity, "unit", "intensity");
            if (strcmp(unit, "float") != 0) ZV_FATAL("Unexpected intensity unit: %s", unit);
            float value = 0.0f;
            // An intensity element with no text leaves 0.
            if (const char* text = intensity->GetText()) sscanf(text, "%f", &value);
            // Without a modulator of its own, the intensity is for the track's previous one.
            if (track->modulators.empty())
                ZV_FATAL("No modulator for the intensity of track %s in %s", association, path);
            track->modulators.back()->intensity = value;
        }
    }
    return midi;
}

// A small LV2 instrument for the live grid tests that plays back the song
// position its host tells it: every output sample is the frame the last
// time:Position gave (time:frame at that event) counted on one a sample,
// scaled by 2^-20 as the ramp clip is, and exact silence while the last
// position said the transport stands (time:speed 0) or none came yet. Played
// beside TUNDRIX it shows, sample by sample, the position an LV2 plug-in of
// that host was given, which is not always where the host's own play-head is.

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kRampScale = 1.0f / 1048576.0f;  // as the ramp clip: exact below 2^24

struct Echo {
    const LV2_Atom_Sequence* events = nullptr;
    float* out[2] = {nullptr, nullptr};
    LV2_URID position = 0, frame = 0, speed = 0, atomLong = 0, atomInt = 0, atomFloat = 0, atomDouble = 0, object = 0,
             blank = 0;
    bool rolling = false;
    int64_t at = 0;  // the told frame of the next sample
};

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
    }
    if (map == nullptr) return nullptr;
    Echo* e = new Echo;
    e->position = map->map(map->handle, LV2_TIME__Position);
    e->frame = map->map(map->handle, LV2_TIME__frame);
    e->speed = map->map(map->handle, LV2_TIME__speed);
    e->atomLong = map->map(map->handle, LV2_ATOM__Long);
    e->atomInt = map->map(map->handle, LV2_ATOM__Int);
    e->atomFloat = map->map(map->handle, LV2_ATOM__Float);
    e->atomDouble = map->map(map->handle, LV2_ATOM__Double);
    e->object = map->map(map->handle, LV2_ATOM__Object);
    e->blank = map->map(map->handle, LV2_ATOM__Blank);
    return e;
}

void connect(LV2_Handle h, uint32_t port, void* data) {
    Echo* e = static_cast<Echo*>(h);
    if (port == 0) e->events = static_cast<const LV2_Atom_Sequence*>(data);
    if (port == 1 || port == 2) e->out[port - 1] = static_cast<float*>(data);
}

double number(const Echo& e, const LV2_Atom* a) {
    if (a->type == e.atomLong) return static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(a)->body);
    if (a->type == e.atomInt) return reinterpret_cast<const LV2_Atom_Int*>(a)->body;
    if (a->type == e.atomFloat) return reinterpret_cast<const LV2_Atom_Float*>(a)->body;
    if (a->type == e.atomDouble) return reinterpret_cast<const LV2_Atom_Double*>(a)->body;
    return 0.0;
}

void play(Echo& e, uint32_t from, uint32_t to) {
    for (uint32_t n = from; n < to; ++n) {
        const float v = e.rolling ? static_cast<float>(e.at) * kRampScale : 0.0f;
        e.out[0][n] = v;
        e.out[1][n] = v;
        if (e.rolling) ++e.at;
    }
}

void run(LV2_Handle h, uint32_t frames) {
    Echo& e = *static_cast<Echo*>(h);
    uint32_t done = 0;
    if (e.events != nullptr) {
        LV2_ATOM_SEQUENCE_FOREACH(e.events, ev) {
            if (ev->body.type != e.object && ev->body.type != e.blank) continue;
            const LV2_Atom_Object* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
            if (obj->body.otype != e.position) continue;
            const uint32_t when = ev->time.frames < frames ? static_cast<uint32_t>(ev->time.frames) : frames;
            if (when > done) play(e, done, when), done = when;
            const LV2_Atom* frame = nullptr;
            const LV2_Atom* speed = nullptr;
            lv2_atom_object_get(obj, e.frame, &frame, e.speed, &speed, 0);
            if (frame != nullptr) e.at = static_cast<int64_t>(number(e, frame));
            if (speed != nullptr) e.rolling = number(e, speed) != 0.0;
        }
    }
    play(e, done, frames);
}

void cleanup(LV2_Handle h) {
    delete static_cast<Echo*>(h);
}

const LV2_Descriptor descriptor = {
    "urn:tundrix:test:position-echo", instantiate, connect, nullptr, run, nullptr, cleanup, nullptr};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}

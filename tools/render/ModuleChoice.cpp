/*
 * Settles which path to load by looking at the text of the argument and at the file system. One
 * search climbs the given path for a plug-in bundle, another starts from the running executable
 * and looks for the module near it; the second also supplies the hints in the error texts. Nothing
 * is cached, so each call sees the disk and the working folder as they are then.
 */
#include "tools/render/ModuleChoice.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/ValueText.h"
#include "tools/render/RenderError.h"

namespace render {

namespace {

constexpr const char* kModuleName = "TUNDRIX.so";

// stat follows symbolic links, so a link to a regular file counts as a file, while a dangling link
// does not.
bool isFile(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Trailing slashes go first, so that a folder typed as "X.vst3/" still matches ".vst3".
bool endsWithIgnoringCase(std::string text, const std::string& end) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text.size() >= end.size() && mpc::sameIgnoringCase(text.substr(text.size() - end.size()), end);
}

// Works on the text alone: "/usr/lib/" gives "/usr", "/usr" gives "/", and a bare name gives ".".
// Those last two are the fixed points where the climb in bundleKind stops.
std::string parentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The bundle a path is or lies in, and its kind ("VST 3", "LV2", "CLAP"),
// or empty.
std::string bundleKind(const std::string& path, std::string& bundle) {
    // For "/p/X.vst3/Contents/a/X.so" the climb passes "a" and "Contents", then stops at
    // "/p/X.vst3". An ancestor needs no folder check, since something is named inside it.
    for (std::string at = path; at != "/" && at != "."; at = parentOf(at)) {
        const char* kind = endsWithIgnoringCase(at, ".vst3")   ? "VST 3"
                           : endsWithIgnoringCase(at, ".lv2")  ? "LV2"
                           : endsWithIgnoringCase(at, ".clap") ? "CLAP"
                                                               : nullptr;
        // A CLAP plug-in is one file; the other two are folders.
        if (kind != nullptr && (isFolder(at) || at != path || std::string(kind) == "CLAP")) {
            bundle = at;
            return kind;
        }
        // The given path itself ends in .vst3 or .lv2 but is no folder, so the climb ends here
        // without a kind and its parents are not tried.
        if (kind != nullptr) break;
    }
    return "";
}

// Where the VST 2.4 module sits beside a bundle: lib/vst/ beside lib/vst3/
// of an archive or the system, or a build's own folder above its bundles.
std::string moduleBesideBundle(const std::string& bundle) {
    // Two levels up from the bundle: "/a/lib/vst3/X.vst3" gives "/a/lib", so the first candidate
    // lies in "/a/lib/vst/". When neither candidate is a file, the renderer's own surroundings are
    // searched.
    const std::string formats = parentOf(parentOf(bundle));
    for (const std::string& candidate : {formats + "/vst/" + kModuleName, formats + "/" + kModuleName}) {
        if (isFile(candidate)) return candidate;
    }
    return moduleBeside();
}

}  // namespace

std::string ownFolder() {
    char self[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. An
    // error or an empty result becomes an empty folder, which callers take as unknown.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    return parentOf(std::string(self, static_cast<size_t>(length)));
}

std::string moduleBeside() {
    const std::string folder = ownFolder();
    if (folder.empty()) return "";
    for (const std::string& candidate : {folder + "/../lib/vst/" + kModuleName, folder + "/" + kModuleName}) {
        char resolved[PATH_MAX];
        // realpath removes the "/../" and any links, so that messages show a plain absolute path.
        if (isFile(candidate) && realpath(candidate.c_str(), resolved) != nullptr) return resolved;
    }
    return "";
}

bool looksLikeModule(const std::string& name) {
    std::string bundle;
    return endsWithIgnoringCase(name, ".so") || !bundleKind(name, bundle).empty();
}

std::string chooseModule(const std::string& given) {
    if (given.empty()) {
        const std::string beside = moduleBeside();
        if (beside.empty()) {
            throw UsageError("MODULE is required: there is no " + std::string(kModuleName) + " beside " +
                             (ownFolder().empty() ? std::string("this renderer") : ownFolder()) +
                             " nor in ../lib/vst/ of it");
        }
        return beside;
    }
    std::string bundle;
    const std::string kind = bundleKind(given, bundle);
    // This has to come before the folder and slash tests below: a bundle is often a folder and
    // would get the vaguer message, and a .so inside a bundle has a slash and would be returned
    // for loading.
    if (!kind.empty()) {
        const std::string module = moduleBesideBundle(bundle);
        const std::string what = kind == "VST 3" ? "a VST 3 bundle"
                                 : kind == "LV2" ? "an LV2 bundle"
                                                 : "a CLAP plug-in";
        throw UsageError(given + " is " + what + "; tundrix-render loads the VST 2.4 module: give " +
                         (module.empty() ? std::string("lib/vst/TUNDRIX.so of the archive") : module) +
                         (module.empty() ? "" : ", or leave MODULE out"));
    }
    if (isFolder(given)) throw UsageError(given + " is a folder, not a module: give TUNDRIX.so");
    // A name without a slash would send the loader down the library path.
    if (given.find('/') != std::string::npos) return given;
    if (!isFile(given)) {
        const std::string beside = moduleBeside();
        throw RenderError("cannot load " + given + ": there is no such file in the working folder" +
                          (beside.empty() ? std::string("") : "; leave MODULE out to use " + beside));
    }
    return "./" + given;
}

}  // namespace render

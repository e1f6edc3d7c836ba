// What one frame's commit of the preference store costs on a real file: with one changed key (a
// balance update), with a hundred (a settings screen saved at once), and with writes that change
// nothing (a component storing the same value every frame), which should cost next to nothing.
// Real time is what counts: a commit waits for the disk to confirm the write.

#include "platform/prefs/PreferenceStore.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A store file in a folder of its own, removed with the folder afterwards.
class TempStoreFile {
public:
    TempStoreFile() {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir = pattern;
    }
    ~TempStoreFile() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    TempStoreFile(const TempStoreFile&) = delete;
    TempStoreFile& operator=(const TempStoreFile&) = delete;

    bool ok() const { return !dir.empty(); }
    std::string path() const { return (dir / "prefs.db").string(); }

private:
    fs::path dir;
};

std::vector<std::string> keyNames(int count) {
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back("Key" + std::to_string(i));
    return keys;
}

// Every run starts from a store already holding a hundred keys, as a played game's does.
void fill(tw::PreferenceStore& store, const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        store.setInt(key, -1);
    store.commit();
}

void changedKeysPerFrame(benchmark::State& state) {
    TempStoreFile file;
    if (!file.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const auto changed = static_cast<size_t>(state.range(0));
    const std::vector<std::string> keys = keyNames(100);
    tw::PreferenceStore store(file.path());
    fill(store, keys);
    int32_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t k = 0; k < changed; ++k)
            store.setInt(keys[k], frame);
        if (!store.commit()) {
            state.SkipWithError("commit failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(changed));
}
BENCHMARK(changedKeysPerFrame)
    ->Name("PreferenceStore/CommitChangedKeys")
    ->Arg(1)
    ->Arg(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void unchangedFrame(benchmark::State& state) {
    TempStoreFile file;
    if (!file.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<std::string> keys = keyNames(100);
    tw::PreferenceStore store(file.path());
    fill(store, keys);
    for (auto _ : state) {
        for (const std::string& key : keys)
            store.setInt(key, -1);
        benchmark::DoNotOptimize(store.commit());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(unchangedFrame)
    ->Name("PreferenceStore/CommitUnchanged100Keys")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

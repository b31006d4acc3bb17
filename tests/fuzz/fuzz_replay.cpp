/*
 * Replays inputs through a fuzz target without the fuzzer: every file named
 * on the command line, or found directly in a directory named there, runs
 * once; the process aborts on the first finding, as the fuzzer would.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool read_input(const std::string& path, std::string& out)
{
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == NULL)
        return false;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), fp)) > 0;)
        out.append(buf, n);
    fclose(fp);
    return true;
}

static std::vector<std::string> inputs_of(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {path};
    std::vector<std::string> files;
    DIR* dir = opendir(path.c_str());
    for (dirent* e = dir != NULL ? readdir(dir) : NULL; e != NULL; e = readdir(dir))
        if (e->d_name[0] != '.')
            files.push_back(path + "/" + e->d_name);
    if (dir != NULL)
        closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++)
        for (const std::string& f : inputs_of(argv[i]))
            files.push_back(f);
    LLVMFuzzerInitialize(&argc, &argv);
    for (const std::string& f : files) {
        std::string data;
        if (!read_input(f, data)) {
            perror(f.c_str());
            return 1;
        }
        fprintf(stderr, "replay %s (%zu bytes)\n", f.c_str(), data.size());
        LLVMFuzzerTestOneInput((const uint8_t*)data.data(), data.size());
    }
    fprintf(stderr, "replayed %zu inputs\n", files.size());
    return 0;
}

// Turns files into C++ arrays: embed_asset out.cpp name1 file1 [name2 file2 ...]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    // Program name, output and pairs make argc even: 4 for one pair, 6 for two.
    if (argc < 4 || argc % 2 != 0) {
        fprintf(stderr, "usage: embed_asset out.cpp name file [name file ...]\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    fprintf(out, "#include <cstddef>\n");
    for (int i = 2; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i + 1], std::ios::binary);
        if (!in) {
            fprintf(stderr, "embed_asset: cannot read %s\n", argv[i + 1]);
            return 1;
        }
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Without extern a const at namespace scope would be visible in its own source file alone.
        fprintf(out, "extern const unsigned char %s[] = {", argv[i]);
        for (size_t k = 0; k < bytes.size(); ++k) fprintf(out, "%s%u,", k % 24 ? "" : "\n", bytes[k]);
        // The closing 0 gives an empty file's array an element; the size does not count it.
        fprintf(out, "0};\nextern const size_t %s_size = %zu;\n", argv[i], bytes.size());
    }
    // Buffered output may fail only here, so closing decides the exit status.
    return fclose(out) == 0 ? 0 : 1;
}

// nimbrel-lang-keys <file.lng>
//
// Runs the program's windows offscreen in a temporary program folder, with a copy of the
// given language file as its language, and ends it again, as a user would. The program
// adds every text it meets that the file lacks; this prints those lines, so a translator
// sees what to translate and a complete file prints nothing.
//
// nimbrel-lang-keys --check <source folder> <language folder>
//
// Checks every *.lng of the language folder against the program: the keys its windows
// write into an empty language file, the message keys its sources ask Lang() for by name,
// and, for keys the sources build from data (Lang("sTxtLong" + code, ...)), those that
// english.lng holds. Prints each key a file lacks and each key no code uses; exits 1 if
// there is any.
#include "app/main_form.h"
#include "app/shared_state_start.h"
#include "app/windows.h"
#include "lang/lang_table.h"
#include "window_kit/app_state.h"
#include "window_kit/fonts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace nimbrel;

namespace {

namespace fs = std::filesystem;

// Message keys no language file may hold: the readers give sPrecipAmountM different
// defaults (mm for one document, cm for the other), which a file's one text would override.
const std::set<std::string> kKeptOut = {"Variables.sPrecipAmountM"};

std::string KeyOf(const std::string& line)
{
    return line.substr(0, line.find('='));
}

// The program's lines for the given language file, after one start and exit of its
// windows: what the file had plus every text the program met that it lacked.
bool RunProgram(const QString& source, std::vector<std::string>& before,
                std::vector<std::string>& after)
{
    const QString name = QFileInfo(source).fileName();
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Lang")) ||
        !QFile::copy(source, folder.path() + QStringLiteral("/Lang/") + name)) {
        std::fprintf(stderr, "cannot copy %s into a program folder\n", qPrintable(source));
        return false;
    }
    const std::string copy = (folder.path() + QStringLiteral("/Lang/") + name).toStdString();
    QFile ini(folder.path() + QStringLiteral("/data.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[Settings]\r\nFirstRun=0\r\nLanguage=" + name.toUtf8() + "\r\n");
    ini.close();

    LangTable first;
    if (!first.Load(copy)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(source));
        return false;
    }
    before = first.Lines();
    InitSharedState(folder.path(), folder.path() + QStringLiteral("/nimbrel"));
    CreateWindows();
    Windows().fmMain->FormCreate();
    ReleaseSharedState();
    DestroyWindows();

    LangTable last;
    if (!last.Load(copy))
        return false;
    after = last.Lines();
    return true;
}

bool Skipped(const fs::path& dir)
{
    const std::string name = dir.filename().string();
    return name == "tests" || name == "bench" || name.rfind("build", 0) == 0 ||
           (!name.empty() && name[0] == '.') || fs::exists(dir / "CMakeCache.txt");
}

// Lang("key", ...) gives a key, Lang("prefix" + ..., ...) a prefix of keys built from data.
void ScanSources(const fs::path& root, std::set<std::string>& keys, std::set<std::string>& prefixes)
{
    static const std::regex call(R"re(\bLang\(\s*"(\w+)"\s*([,+]))re");
    std::vector<fs::path> folders = {root};
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
            const fs::path path = entry.path();
            if (entry.is_directory(ec)) {
                if (!Skipped(path))
                    folders.push_back(path);
                continue;
            }
            const std::string ext = path.extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            // Comment lines may show calls that are no code.
            std::ifstream in(path, std::ios::binary);
            std::string code;
            for (std::string line; std::getline(in, line);) {
                const std::size_t first = line.find_first_not_of(" \t");
                if (first == std::string::npos || line.compare(first, 2, "//") != 0)
                    code += line + '\n';
            }
            for (auto it = std::sregex_iterator(code.begin(), code.end(), call);
                 it != std::sregex_iterator(); ++it)
                ((*it)[2] == "," ? keys : prefixes).insert("Variables." + (*it)[1].str());
        }
    }
}

int Check(const fs::path& sources, const fs::path& languages)
{
    std::set<std::string> used;
    std::set<std::string> prefixes;
    ScanSources(sources, used, prefixes);
    if (used.empty()) {
        std::fprintf(stderr, "no Lang() calls found under %s\n", sources.c_str());
        return 2;
    }
    // The windows' keys and the messages asked for at start: what an empty file gains.
    QTemporaryDir scratch;
    const QString empty = scratch.path() + QStringLiteral("/empty.lng");
    QFile(empty).open(QIODevice::WriteOnly);
    std::vector<std::string> none;
    std::vector<std::string> template_;
    if (!RunProgram(empty, none, template_))
        return 2;
    for (const std::string& line : template_)
        used.insert(KeyOf(line));
    // The engine reads these at every load, whether or not it writes them.
    for (const char* key : {"AppTitle", "Language", "HelpFile", "FormsFont"})
        used.insert(std::string("BaseProperties.") + key);
    for (const std::string& key : kKeptOut)
        used.erase(key);

    auto built = [&](const std::string& key) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
            return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
        });
    };
    std::map<std::string, std::set<std::string>> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(languages, ec)) {
        if (entry.path().extension() != ".lng")
            continue;
        LangTable table;
        if (!table.Load(entry.path().string())) {
            std::printf("%s: cannot be read\n", entry.path().filename().c_str());
            files[entry.path().filename().string()];
            continue;
        }
        std::set<std::string>& keys = files[entry.path().filename().string()];
        for (const std::string& line : table.Lines())
            keys.insert(KeyOf(line));
    }
    if (!files.count("english.lng")) {
        std::fprintf(stderr, "no english.lng in %s\n", languages.c_str());
        return 2;
    }
    // Keys built from data are the ones the English file holds.
    std::set<std::string> expected = used;
    for (const std::string& key : files["english.lng"])
        if (built(key))
            expected.insert(key);

    int problems = 0;
    for (const auto& [name, keys] : files) {
        for (const std::string& key : expected)
            if (!keys.count(key)) {
                std::printf("%s lacks %s\n", name.c_str(), key.c_str());
                ++problems;
            }
        for (const std::string& key : keys)
            if (!used.count(key) && !built(key)) {
                std::printf("%s: no code uses %s\n", name.c_str(), key.c_str());
                ++problems;
            }
    }
    std::printf("%zu language files, %zu keys: %d problems\n", files.size(), expected.size(),
                problems);
    return problems ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr,
                     "usage: nimbrel-lang-keys <file.lng>\n"
                     "       nimbrel-lang-keys --check <source folder> <language folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();
    if (check)
        return Check(argv[2], argv[3]);

    const QString source = QString::fromLocal8Bit(argv[1]);
    std::vector<std::string> old;
    std::vector<std::string> after;
    if (!RunProgram(source, old, after))
        return 1;
    for (const std::string& line : after)
        if (std::find(old.begin(), old.end(), line) == old.end())
            std::printf("%s\n", line.c_str());
    return 0;
}

#include "cartridge_id.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "catalogue.h"
#include "dat.h"

bool addStoredDat(CatalogueIndex& catalogue, const std::string& storePath) {
    struct stat info;
    if (stat(storePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // A store folder: every DAT in it, by name.
        std::vector<std::string> names;
        if (DIR* folder = opendir(storePath.c_str())) {
            while (dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                if (name[0] != '.' && name.ends_with(datStoreExtension)) names.push_back(name);
            }
            closedir(folder);
        }
        std::sort(names.begin(), names.end());
        bool any = false;
        for (const std::string& name : names)
            any = addStoredDat(catalogue, storePath + "/" + name) || any;
        return any;
    }
    DatImport dat;
    if (loadDatStore(storePath, dat) != DatStoreState::loaded) return false;
    catalogue.addImported(std::move(dat.images));
    return true;
}

int addStoredDats(CatalogueIndex& catalogue, const std::string& programDir) {
    int added = 0;
    for (const std::string& store : storedDatFiles(programDir))
        added += addStoredDat(catalogue, store);
    return added;
}

CartridgeIdentity identifyCartridge(const CatalogueIndex& catalogue, const unsigned char* bytes,
                                    std::size_t size) {
    CartridgeIdentity identity;
    identity.match = identifyBytes(catalogue, bytes, size, true);
    if (identity.match.known())
        identity.title = withoutGroups(catalogue[identity.match.entry].title);
    return identity;
}

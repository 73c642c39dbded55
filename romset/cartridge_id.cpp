#include "cartridge_id.h"

#include "catalogue.h"
#include "dat.h"

bool addStoredDat(CatalogueIndex& catalogue, const std::string& storePath) {
    DatImport dat;
    if (loadDatStore(storePath, dat) != DatStoreState::loaded) return false;
    catalogue.addImported(std::move(dat.images));
    return true;
}

CartridgeIdentity identifyCartridge(const CatalogueIndex& catalogue, const unsigned char* bytes,
                                    std::size_t size) {
    CartridgeIdentity identity;
    identity.match = identifyBytes(catalogue, bytes, size, true);
    if (identity.match.known())
        identity.title = withoutGroups(catalogue[identity.match.entry].title);
    return identity;
}

/*
 * Turns the configuration's modules into plain snapshots and hands them, with the global settings
 * and the caller's options, to the code that builds and writes the DBC file. Once the copies are
 * made, the writer works on these views alone and reads no module record. The configuration's file
 * list goes along by reference, because the export may add entries to it.
 */
#include "dbc/DbcExport.h"

#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"

namespace dbc {

// The snapshot loop counts to kDbcChannelCount and uses the same number as the table's index, so a
// table with fewer channels has to stop the build.
static_assert(kDbcChannelCount <= CModuleChannelTable::kChannels, "a channel the table does not hold");

DbcModuleView MakeDbcModuleView(const CModule& module)
{
    DbcModuleView v;
    v.designation = module.GetDesignation();
    v.serialText = module.GetSerialNumberText();
    v.userName = module.GetUserName();
    v.fullDesignation = module.GetFullDesignation();
    v.byteOrder = module.Header().GetByteOrder();
    v.usesXcp = module.UsesXcp();
    v.isXcpDms = module.IsXcpDmsModule();
    v.channelCount = module.GetChannelCount();
    const CModuleChannelTable& table = module.ChannelTable();
    const auto bitLengths = table.GetDbcBitLengths(v.designation);
    for (int n = 0; n < kDbcChannelCount; ++n) {
        const CModuleChannel& rec = table.Channel(n);
        DbcChannelView& ch = v.channels[static_cast<size_t>(n)];
        ch.name = rec.GetName();
        ch.identifier = static_cast<uint32_t>(rec.GetCanId());
        ch.bitOffset = rec.GetBitOffset();
        ch.rangeCode = rec.GetRangeCode();
        ch.typeCode = rec.GetInputMode();
        ch.flags = rec.GetFlags();
        ch.offset = rec.GetOffset();
        ch.scale = rec.GetScale();
        ch.unit = rec.GetUnit();
        ch.comment = table.GetComment(n);
        ch.channelType = table.GetChannelType(n);
        // Null means that no calibration value exists; calibrationSet keeps this apart from a
        // stored 0.0.
        const double* cal = table.GetCalibrationValue(n);
        ch.calibrationSet = cal != nullptr;
        ch.calibrationValue = cal ? *cal : 0.0;
        const int32_t bits = bitLengths[static_cast<size_t>(n)];
        // Lengths of zero or below become 0; a plain cast would turn -1 into 4294967295 bits.
        ch.bitLength = bits > 0 ? static_cast<uint32_t>(bits) : 0u;
        ch.rangeValue = table.GetRangeValue(n);
    }
    return v;
}

DbcExportResult ExportDbcFile(CConfiguration& configuration, const std::string& dbcPath,
                              const DbcExportOptions& options)
{
    std::vector<DbcModuleView> modules;
    modules.reserve(static_cast<size_t>(configuration.GetModuleCount()));
    for (int i = 0; i < configuration.GetModuleCount(); ++i) {
        const CModule* module = configuration.GetModule(i);
        if (!module)
            continue;
        modules.push_back(MakeDbcModuleView(*module));
        // Null entries are skipped, so positions in `modules` can lag behind i: with entry 0 null,
        // entry 1 becomes modules[0]. The callback therefore gets i, the configuration's own
        // index.
        if (options.preDividers && BehavesLike(modules.back().designation, ModuleKind::Analog, KindAspect::Dbc))
            modules.back().preDividers = options.preDividers(configuration, i);
    }
    DbcFrameSettings settings;
    settings.lines.dbcFormat = g_GlobalSettings.dbcFormat;
    settings.lines.forceSiUnits = options.forceSiUnits;
    settings.speedDbc = g_GlobalSettings.zebSpeedDbc;
    settings.gpsDbc = g_GlobalSettings.zebGpsDbc;
    return ExportDbcModules(modules, settings, configuration.GetDbcFileList(), options.legacy, dbcPath);
}

} // namespace dbc

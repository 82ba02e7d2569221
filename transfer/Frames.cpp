/*
 * Converts settings to the upload line and a status line back to settings, with one field table
 * driving both directions. Settings hold list item indices, not the numbers shown to a user, so
 * list fields pass through wireValue on the way out and itemForWireValue on the way in. Parsing
 * loads the list fields from the table, then takes the mode and override bits separately, and does
 * not load the computed time limits. After a write, verifyUpload compares the two lines as text
 * without parsing either. Nothing here keeps state between calls or does any input or output.
 */
#include "Frames.h"

#include <cassert>
#include <cstdint>

namespace transfer {

namespace {

// Positions only: comparing the table's pointers in a constant expression is refused by
// compilers that instrument null checks, so the test suite checks those.
constexpr bool fieldPositionsAreConsistent()
{
    // Position 1 holds the frame's letter, so the first field starts at 2.
    std::size_t pos = 2;
    for (const FrameField& f : kFrameFields) {
        if (f.uploadPos != pos || f.statusPos != pos + kStatusShift)
            return false;
        pos += kFieldWidth;
    }
    // With 19 fields of two digits, pos ends at 2 + 38 = 40, the CR's place, and 40 + 2 equals 41
    // + 1.
    return pos + 2 == kUploadFrameLength + 1; // CR and LF follow the last field
}
static_assert(fieldPositionsAreConsistent(), "frame field table out of step with the frames");
// The compared stretch starts at 6 and is 34 long, so it stops at 39, just before the CR at 40.
static_assert(kVerifyUploadPos + kVerifyLength == kUploadFrameLength - 1);

// Only for list fields: the other kinds have neither member pointer set, and a battery of -1 would
// index far outside the array. Returning a reference lets the parser store through the same table
// entry that the builder reads.
int& settingOf(config::Settings& s, const FrameField& f)
{
    return f.jobMember ? s.*f.jobMember
                       : s.battery[static_cast<std::size_t>(f.battery)].*f.batteryMember;
}

int settingOf(const config::Settings& s, const FrameField& f)
{
    return f.jobMember ? s.*f.jobMember
                       : s.battery[static_cast<std::size_t>(f.battery)].*f.batteryMember;
}

bool inList(const config::ListDef& list, int index)
{
    return index >= 0 && index < list.count;
}

// The number a list field carries for item `index`.
int wireValue(const FrameField& f, int index)
{
    if (f.kind == FieldKind::ListIndex)
        return index;
    return config::scaledValue(*f.list, index) / f.divisor;
}

// The item whose wire value is `value`, or -1 when no item has it.
int itemForWireValue(const FrameField& f, int value)
{
    // A list index travels unchanged, so only its range needs checking.
    if (f.kind == FieldKind::ListIndex)
        return inList(*f.list, value) ? value : -1;
    // Undoes wireValue in whole numbers. With first 200, step 100 and divisor 100, a wire value of
    // 5 gives offset 300 and item 3; a value below first, or between two steps, matches no item.
    const int offset = value * f.divisor - f.list->first;
    if (offset < 0 || offset % f.list->step != 0)
        return -1;
    const int index = offset / f.list->step;
    return inList(*f.list, index) ? index : -1;
}

std::string positionsText(std::size_t pos)
{
    return "positions " + std::to_string(pos) + "-" + std::to_string(pos + kFieldWidth - 1);
}

std::string statusFieldText(std::string_view response, std::size_t pos)
{
    // substr throws when its start lies past the end, so a response that stops earlier yields
    // empty text. One that ends inside the field yields the single character it has.
    if (response.size() < pos - 1)
        return {};
    return std::string(response.substr(pos - 1, kFieldWidth));
}

} // namespace

// Takes item 0 as the smallest and the last item as the largest, which relies on list values
// rising with the index. The field must have a list.
int fieldMinimum(const FrameField& field)
{
    return wireValue(field, 0);
}
int fieldMaximum(const FrameField& field)
{
    return wireValue(field, field.list->count - 1);
}

bool isStatusFrame(std::string_view response)
{
    return cyclerlink::lengthMarkerOk(response, kStatusFrameLength);
}

unsigned dischargeTimeLimit(const config::BatterySettings& battery)
{
    if (battery.override)
        return kOverrideTimeLimit;
    // 1.5 x C / I as the exact fraction 3C / 2I, so the halves are recognised as halves.
    const std::int64_t num = 3 * std::int64_t{config::capacityMah(battery.capacity)};
    // Both products are formed in 64 bits, so tripling the capacity cannot overflow an int. The
    // current must not be zero, since it is the divisor.
    const std::int64_t den = 2 * std::int64_t{config::currentMa(battery.dischCurrent)};
    assert(den > 0);
    std::int64_t q = num / den;
    const std::int64_t twiceRem = 2 * (num % den);
    // Comparing twice the remainder with the divisor finds halves without floating point. 1000 mAh
    // at 600 mA is 3000 / 1200 = 2.5 and stays at the even 2; 700 mAh at 300 mA is 2100 / 600 =
    // 3.5 and goes up to 4.
    if (twiceRem > den || (twiceRem == den && q % 2 != 0))
        ++q;
    return static_cast<unsigned>(q);
}

std::string buildUploadFrame(const config::Settings& settings)
{
    std::string frame = "U";
    frame.reserve(kUploadFrameLength);
    for (const FrameField& f : kFrameFields) {
        unsigned value = 0;
        switch (f.kind) {
        case FieldKind::ModeByte:
            // Mode 1 with numBatteries 1 gives 3, the two low bits that applyModeBits takes apart
            // again.
            value = static_cast<unsigned>(settings.cycleMode + 2 * settings.numBatteries);
            break;
        case FieldKind::AlwaysZero:
            value = 0;
            break;
        case FieldKind::ListValue:
        case FieldKind::ListIndex: {
            const int index = settingOf(settings, f);
            assert(inList(*f.list, index));
            value = static_cast<unsigned>(wireValue(f, index));
            break;
        }
        case FieldKind::OverrideFlags:
            value =
                (settings.battery[0].override ? 1u : 0u) + (settings.battery[1].override ? 2u : 0u);
            break;
        case FieldKind::DischargeTimeLimit:
            value = dischargeTimeLimit(settings.battery[static_cast<std::size_t>(f.battery)]);
            break;
        }
        // Fields are appended in table order and uploadPos is not consulted, so the text lands in
        // the right place only because the compile-time check ties the positions to that order.
        frame += cyclerlink::toHex2(value);
    }
    frame += "\r\n";
    assert(frame.size() == kUploadFrameLength);
    return frame;
}

cyclerlink::Result<std::string> bitFieldBits(std::string_view fieldText)
{
    return cyclerlink::hexDigitsToBits(fieldText);
}

void applyModeBits(config::Settings& settings, std::string_view bits)
{
    settings.cycleMode = cyclerlink::bitIsSet(bits, kCycleModeDigit) ? 1 : 0;
    settings.numBatteries = cyclerlink::bitIsSet(bits, kNumBatteriesDigit) ? 1 : 0;
}

void applyOverrideBits(config::Settings& settings, std::string_view bits)
{
    // kOverrideDigit has an entry for two batteries, so a longer battery array would need more
    // digits there.
    for (std::size_t b = 0; b < settings.battery.size(); ++b)
        settings.battery[b].override = cyclerlink::bitIsSet(bits, kOverrideDigit[b]);
}

cyclerlink::Result<ParsedStatus> parseStatusFrame(std::string_view response)
{
    using Failure = cyclerlink::Result<ParsedStatus>;
    if (!isStatusFrame(response))
        return Failure::failure("not a status frame: no line feed at position " +
                                std::to_string(kStatusFrameLength));

    // Results are gathered in a local object, so a failure at any field leaves the caller without
    // half-loaded settings.
    ParsedStatus parsed;
    const auto firmware = cyclerlink::hexFieldAt(response, kStatusFirmwarePos, kFieldWidth);
    if (!firmware)
        return Failure::failure("firmware version (" + positionsText(kStatusFirmwarePos) + ") '" +
                                statusFieldText(response, kStatusFirmwarePos) +
                                "' is not a hexadecimal number");
    parsed.firmware = *firmware;

    for (const FrameField& f : kFrameFields) {
        // The remaining kinds have no list to check against: the bit fields are handled after the
        // loop, and the alarm flags and time limits are not loaded.
        if (f.kind != FieldKind::ListValue && f.kind != FieldKind::ListIndex)
            continue;
        const std::string where = f.name + std::string(" (") + positionsText(f.statusPos) + ")";
        const auto value = cyclerlink::hexFieldAt(response, f.statusPos, kFieldWidth);
        if (!value)
            return Failure::failure(where + " '" + statusFieldText(response, f.statusPos) +
                                    "' is not a hexadecimal number");
        const int index = itemForWireValue(f, static_cast<int>(*value));
        if (index < 0)
            return Failure::failure(where + " value " + std::to_string(*value) + " is outside " +
                                    std::to_string(fieldMinimum(f)) + "-" +
                                    std::to_string(fieldMaximum(f)));
        settingOf(parsed.settings, f) = index;
    }

    parsed.modeText = statusFieldText(response, kStatusModePos);
    parsed.overrideText = statusFieldText(response, kStatusOverridePos);
    // A failed conversion is not an error here: modeBits stays empty, and applyModeBits then
    // clears both settings.
    if (auto bits = bitFieldBits(parsed.modeText))
        parsed.modeBits = *bits;
    if (auto bits = bitFieldBits(parsed.overrideText))
        parsed.overrideBits = *bits;
    applyModeBits(parsed.settings, parsed.modeBits);
    applyOverrideBits(parsed.settings, parsed.overrideBits);
    return parsed;
}

bool verifyUpload(std::string_view upload, std::string_view response)
{
    // Requires 39 characters of the upload and 41 of the response. Without this, substr could
    // throw, or two lines cut short could compare equal on the part they share.
    if (upload.size() < kVerifyUploadPos - 1 + kVerifyLength ||
        response.size() < kVerifyStatusPos - 1 + kVerifyLength)
        return false;
    return upload.substr(kVerifyUploadPos - 1, kVerifyLength) ==
           response.substr(kVerifyStatusPos - 1, kVerifyLength);
}

std::string firmwareTextAsReceived(std::string_view response)
{
    return statusFieldText(response, kStatusFirmwarePos);
}

std::string firmwareDecimal(unsigned firmware)
{
    return std::to_string(firmware);
}

// The result points into the response's characters, so these must outlive it.
std::string_view stageCodeText(std::string_view response)
{
    if (response.size() < kStatusStagePos - 1)
        return {};
    return response.substr(kStatusStagePos - 1, kFieldWidth);
}

// 0x42 loses bit 6 and becomes 0x02, the first battery's discharge. The match is on the whole
// remaining code, so two stage bits together, such as 0x06, give None, as does 0x40 alone.
Stage stageFromCode(unsigned code)
{
    // Bit 6 beside a stage bit does not change the stage.
    switch (code & ~0x40u) {
    case 0x02:
        return Stage::Battery1Discharge;
    case 0x04:
        return Stage::Battery1Charge;
    case 0x08:
        return Stage::Battery2Discharge;
    case 0x10:
        return Stage::Battery2Charge;
    default:
        return Stage::None;
    }
}

} // namespace transfer

// Reply bodies from the service, decoded into every record type as JSON and as XML. Whatever
// decodes must encode, decode again, and print without failing; the JSON text is stable once
// written (the first encoding may replace invalid UTF-8 from an XML body by U+FFFD, after which
// encoding again changes nothing).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api-client/records.h"
#include "api-client/records_metrics.h"

namespace {

// Takes one body through up to three encodings of T. The body decodes to v, v encodes to once,
// once decodes to again, and again encodes to twice. Equal texts end the run; otherwise a third
// pass has to reproduce twice exactly. Only the first decode and the first encode may fail
// quietly, because from then on the input is text that the encoder itself wrote.
template <class T>
void roundTrip(std::string_view body, bool xml) {
  T v{};
  // The error is looked at only after v has been printed, so toString also has to cope with a
  // record that a failed decode left empty or partly filled.
  qvapi::error e = xml ? qvapi::decodeXml(body, v) : qvapi::decodeJson(body, v);
  (void)qvapi::toString(v);
  if (e) return;
  std::string once;
  if (qvapi::encodeJson(v, once)) return;  // a value JSON cannot carry (NaN) is refused, not crashed on
  // Each decode gets a fresh value-initialised record, so nothing left over from an earlier pass
  // can hide a field that was lost in the text.
  T again{};
  if (qvapi::decodeJson(once, again)) __builtin_trap();
  std::string twice;
  // Unlike the first encoding, this one has no excuse to fail: again came from JSON text, so its
  // values are ones that JSON can carry.
  if (qvapi::encodeJson(again, twice)) __builtin_trap();
  if (once == twice) return;
  // The search is for the six characters of the escape, a backslash followed by ufffd, and not for
  // the encoded rune. Without that escape in the first text, a difference between the two texts is
  // a failure.
  if (once.find("\\ufffd") == std::string::npos) __builtin_trap();
  // One change is tolerated, a second is not: twice has to decode, encode and come out byte for
  // byte the same. Traps on whichever of the three conditions breaks first.
  T third{};
  std::string thrice;
  if (qvapi::decodeJson(twice, third) || qvapi::encodeJson(third, thrice) || thrice != twice) __builtin_trap();
}

using Decoder = void (*)(std::string_view, bool);
// The trailing comma belongs to the macro, so entries in the table follow one another with no
// separator of their own.
#define QV_FUZZ_TYPE(R) &roundTrip<qvapi::R>,
// An entry's position is what the input byte selects, so inserting or reordering types changes
// which record a saved input exercises. Seven bits choose the entry, so the table can hold at most
// 128 types before some become unreachable.
const Decoder kDecoders[] = {
    QV_FUZZ_TYPE(Link) QV_FUZZ_TYPE(Links) QV_FUZZ_TYPE(Site) QV_FUZZ_TYPE(Statement) QV_FUZZ_TYPE(Policy) QV_FUZZ_TYPE(
        Member) QV_FUZZ_TYPE(Members) QV_FUZZ_TYPE(MembersBody) QV_FUZZ_TYPE(Environment) QV_FUZZ_TYPE(EnvironmentPost)
        QV_FUZZ_TYPE(Project) QV_FUZZ_TYPE(ProjectBody) QV_FUZZ_TYPE(Projects) QV_FUZZ_TYPE(Variation) QV_FUZZ_TYPE(
            CustomProperty) QV_FUZZ_TYPE(Defaults) QV_FUZZ_TYPE(WeightedVariation) QV_FUZZ_TYPE(Rollout)
            QV_FUZZ_TYPE(Clause) QV_FUZZ_TYPE(Target) QV_FUZZ_TYPE(Rule) QV_FUZZ_TYPE(ModelFallthrough) QV_FUZZ_TYPE(
                Prerequisite) QV_FUZZ_TYPE(FeatureFlagConfig) QV_FUZZ_TYPE(FeatureFlag) QV_FUZZ_TYPE(FeatureFlagBody)
                QV_FUZZ_TYPE(FeatureFlags) QV_FUZZ_TYPE(FeatureFlagStatus) QV_FUZZ_TYPE(FeatureFlagStatuses)
                    QV_FUZZ_TYPE(FeatureFlagStatusForQueriedEnvironment) QV_FUZZ_TYPE(
                        FeatureFlagStatusAcrossEnvironments) QV_FUZZ_TYPE(UsageError) QV_FUZZ_TYPE(FlagListItem)
                        QV_FUZZ_TYPE(FeatureFlagCopyObject) QV_FUZZ_TYPE(FeatureFlagCopyBody)
                            QV_FUZZ_TYPE(UserSegmentRule) QV_FUZZ_TYPE(UserSegment) QV_FUZZ_TYPE(UserSegmentBody)
                                QV_FUZZ_TYPE(UserSegments) QV_FUZZ_TYPE(Webhook) QV_FUZZ_TYPE(WebhookBody) QV_FUZZ_TYPE(
                                    Webhooks) QV_FUZZ_TYPE(CustomRole) QV_FUZZ_TYPE(CustomRoleBody)
                                    QV_FUZZ_TYPE(CustomRoles) QV_FUZZ_TYPE(Destination) QV_FUZZ_TYPE(
                                        DestinationBody) QV_FUZZ_TYPE(Destinations) QV_FUZZ_TYPE(PatchOperation)
                                        QV_FUZZ_TYPE(PatchComment) QV_FUZZ_TYPE(AuditLogEntryTarget) QV_FUZZ_TYPE(
                                            AuditLogEntry) QV_FUZZ_TYPE(AuditLogEntries)
                                            QV_FUZZ_TYPE(UsageLinks) QV_FUZZ_TYPE(StreamUsageLinks) QV_FUZZ_TYPE(
                                                StreamBySdkLinks) QV_FUZZ_TYPE(StreamUsageSeries)
                                                QV_FUZZ_TYPE(StreamUsageMetadata) QV_FUZZ_TYPE(StreamBySdkLinksMetadata)
                                                    QV_FUZZ_TYPE(MauMetadata) QV_FUZZ_TYPE(StreamSdkVersionData)
                                                        QV_FUZZ_TYPE(Usage) QV_FUZZ_TYPE(Events) QV_FUZZ_TYPE(Mau)
                                                            QV_FUZZ_TYPE(MaUbyCategory) QV_FUZZ_TYPE(Streams)
                                                                QV_FUZZ_TYPE(Stream) QV_FUZZ_TYPE(StreamBySdk)
                                                                    QV_FUZZ_TYPE(StreamSdkVersion)
                                                                        QV_FUZZ_TYPE(StreamUsageError) QV_FUZZ_TYPE(
                                                                            EvaluationUsageError) QV_FUZZ_TYPE(User)
                                                                            QV_FUZZ_TYPE(UserRecord) QV_FUZZ_TYPE(Users)
                                                                                QV_FUZZ_TYPE(UserFlagSetting)
                                                                                    QV_FUZZ_TYPE(UserFlagSettings)
                                                                                        QV_FUZZ_TYPE(UserSettingsBody)};
constexpr size_t kCount = sizeof(kDecoders) / sizeof(kDecoders[0]);

}  // namespace

// First byte: the record type (modulo the count) and, in its top bit, XML instead of JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Guards the read of data[0]. A single byte is enough to go on: the body is then empty and is
  // still handed to the decoder.
  if (size < 1) return 0;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  // For example 0x81 gives index 1 with the top bit set, so the rest of the input is decoded as
  // XML into Links.
  kDecoders[(data[0] & 0x7f) % kCount](body, (data[0] & 0x80) != 0);
  return 0;
}

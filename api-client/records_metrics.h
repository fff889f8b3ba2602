// Wire records of the audit log, usage metrics, end users and per-user flag settings; declared
// by field lists like records.h.
#pragma once

#include "api-client/records.h"

namespace qvapi {

// ---- audit log ----
#define QV_FIELDS_AuditLogEntryTarget(F)                  \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(std::string, Name, "name", Omit)                      \
  F(std::vector<std::string>, Resources, "resources", Omit)
// Resources is a list of strings, so one entry can name several. The type has its own name because
// Target in records.h already means something else.
QV_RECORD(AuditLogEntryTarget);
#define QV_FIELDS_AuditLogEntry(F)                           \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit)    \
  F(std::string, Id, "_id", Omit)                            \
  F(int64_t, Date, "date", Omit)                             \
  F(std::string, Kind, "kind", Omit)                         \
  F(std::string, Name, "name", Omit)                         \
  F(std::string, Description, "description", Omit)           \
  F(std::string, ShortDescription, "shortDescription", Omit) \
  F(std::string, Comment, "comment", Omit)                   \
  F(std::optional<::qvapi::Member>, Member, "member", Omit)  \
  F(std::string, TitleVerb, "titleVerb", Omit)               \
  F(std::string, Title, "title", Omit)                       \
  F(std::optional<AuditLogEntryTarget>, Target, "target", Omit)
// Member is both a type and a field here, hence ::qvapi::Member. Date is int64_t, which has room
// for values beyond the 2147483647 limit of int32_t. Member and Target are optional, so test each
// before use.
QV_RECORD(AuditLogEntry);
#define QV_FIELDS_AuditLogEntries(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<AuditLogEntry>, Items, "items", Omit)
QV_RECORD(AuditLogEntries);

// ---- usage metrics: links ----
#define QV_USAGE_LINK_FIELDS(F)                  \
  F(std::optional<Link>, Parent, "parent", Omit) \
  F(std::optional<Link>, Self, "self", Omit)     \
  F(std::vector<Link>, Subseries, "subseries", Omit)
#define QV_FIELDS_UsageLinks(F) QV_USAGE_LINK_FIELDS(F)
// Shares its fields with StreamUsageLinks through QV_USAGE_LINK_FIELDS, so an edit to that macro
// changes both. Subseries is a vector: no subseries is simply an empty list, while Parent and Self
// need a test.
QV_RECORD(UsageLinks);
#define QV_FIELDS_StreamUsageLinks(F) QV_USAGE_LINK_FIELDS(F)
QV_RECORD(StreamUsageLinks);
#define QV_FIELDS_StreamBySdkLinks(F) \
  F(std::optional<Link>, Parent, "parent", Omit) F(std::optional<Link>, Self, "self", Omit)
// Spelled out and not built from the shared macro, because it has no Subseries.
QV_RECORD(StreamBySdkLinks);

// ---- usage metrics: series and metadata ----
#define QV_FIELDS_StreamUsageSeries(F) F(float, Var0, "0", Omit) F(float, Time, "time", Omit)
// The key "0" can't be a C++ identifier, so the member is called Var0. {"0": 12, "time": 5} gives
// Var0 = 12 and Time = 5, while a key "1" has no member to go to.
QV_RECORD(StreamUsageSeries);
#define QV_SDK_METADATA_FIELDS(F) \
  F(std::string, Sdk, "sdk", Omit) F(std::string, Version, "version", Omit) F(std::string, Source, "source", Omit)
#define QV_FIELDS_StreamUsageMetadata(F) QV_SDK_METADATA_FIELDS(F)
// Shares QV_SDK_METADATA_FIELDS with StreamBySdkLinksMetadata, yet the two stay distinct types and
// can't be swapped in a vector.
QV_RECORD(StreamUsageMetadata);
#define QV_FIELDS_StreamBySdkLinksMetadata(F) QV_SDK_METADATA_FIELDS(F)
QV_RECORD(StreamBySdkLinksMetadata);
#define QV_FIELDS_MauMetadata(F)  // no fields: any object decodes, nothing is kept
// A list of these still shows how many entries arrived: three objects give three empty records.
QV_RECORD(MauMetadata);
#define QV_FIELDS_StreamSdkVersionData(F) F(std::string, Sdk, "sdk", Omit) F(std::string, Version, "version", Omit)
// Lacks Source, so it can't use the shared metadata macro.
QV_RECORD(StreamSdkVersionData);

// ---- usage metrics: documents ----
#define QV_FIELDS_Usage(F) \
  F(std::optional<UsageLinks>, Links, "_links", Omit) F(std::vector<StreamUsageSeries>, Series, "series", Omit)
// Its series has no metadata beside it, unlike Mau, Stream and StreamBySdk.
QV_RECORD(Usage);
#define QV_FIELDS_Events(F) F(std::optional<UsageLinks>, Links, "links", Omit)
// The key is "links" without the underscore used by the other usage documents. Making it uniform
// would change which key is read.
QV_RECORD(Events);
#define QV_FIELDS_Mau(F)                                               \
  F(std::optional<UsageLinks>, Links, "_links", Omit)                  \
  F(std::vector<StreamBySdkLinksMetadata>, Metadata, "metadata", Omit) \
  F(std::vector<StreamUsageSeries>, Series, "series", Omit)
// Metadata uses StreamBySdkLinksMetadata and not MauMetadata, despite the names, so the sdk,
// version and source texts are available here.
QV_RECORD(Mau);
#define QV_FIELDS_MaUbyCategory(F)                          \
  F(std::optional<StreamBySdkLinks>, Links, "_links", Omit) \
  F(std::vector<MauMetadata>, Metadata, "metadata", Omit)   \
  F(std::vector<StreamUsageSeries>, Series, "series", Omit)
// Metadata is the empty MauMetadata, so what those objects contained is dropped, and Links has no
// Subseries to follow.
QV_RECORD(MaUbyCategory);
#define QV_FIELDS_Streams(F) F(std::optional<StreamUsageLinks>, Links, "_links", Omit)
QV_RECORD(Streams);
#define QV_FIELDS_Stream(F)                                       \
  F(std::optional<StreamUsageLinks>, Links, "_links", Omit)       \
  F(std::vector<StreamUsageMetadata>, Metadata, "metadata", Omit) \
  F(std::vector<StreamUsageSeries>, Series, "series", Omit)
// Series and Metadata are separate vectors with nothing here tying their lengths together, so
// check both sizes before pairing them by index.
QV_RECORD(Stream);
#define QV_FIELDS_StreamBySdk(F)                                       \
  F(std::optional<StreamBySdkLinks>, Links, "_links", Omit)            \
  F(std::vector<StreamBySdkLinksMetadata>, Metadata, "metadata", Omit) \
  F(std::vector<StreamUsageSeries>, Series, "series", Omit)
// Differs from Stream in its links type, which has no Subseries, and in its metadata type.
QV_RECORD(StreamBySdk);
#define QV_FIELDS_StreamSdkVersion(F)                       \
  F(std::optional<StreamBySdkLinks>, Links, "_links", Omit) \
  F(std::vector<StreamSdkVersionData>, SdkVersions, "sdkVersions", Omit)
// Lists SDK and version pairs under "sdkVersions" and has no series, so there are no measurements
// to read.
QV_RECORD(StreamSdkVersion);

// ---- usage metrics: error models ----
#define QV_FIELDS_StreamUsageError(F) F(std::string, Code, "code", Omit) F(std::string, Message, "message", Omit)
QV_RECORD(StreamUsageError);
#define QV_FIELDS_EvaluationUsageError(F) F(std::string, Code, "code", Omit) F(std::string, Message, "message", Omit)
// Identical in fields to StreamUsageError but unrelated as a type, so a handler for one does not
// accept the other.
QV_RECORD(EvaluationUsageError);

// ---- end users ----
#define QV_FIELDS_User(F)                      \
  F(std::string, Key, "key", Omit)             \
  F(std::string, Secondary, "secondary", Omit) \
  F(std::string, Ip, "ip", Omit)               \
  F(std::string, Country, "country", Omit)     \
  F(std::string, Email, "email", Omit)         \
  F(std::string, FirstName, "firstName", Omit) \
  F(std::string, LastName, "lastName", Omit)   \
  F(std::string, Avatar, "avatar", Omit)       \
  F(std::string, Name, "name", Omit)           \
  F(bool, Anonymous, "anonymous", Omit)        \
  F(Any, Custom, "custom", Omit)
// Custom is Any, so its contents are unchecked and must be tested before use. Anonymous can't tell
// false from absent.
QV_RECORD(User);
#define QV_FIELDS_UserRecord(F)                        \
  F(std::string, LastPing, "lastPing", Omit)           \
  F(std::string, EnvironmentId, "environmentId", Omit) \
  F(std::string, OwnerId, "ownerId", Omit)             \
  F(std::optional<::qvapi::User>, User, "user", Omit)  \
  F(std::string, Avatar, "avatar", Omit)
// User is optional, and both this record and the nested User have an Avatar; they are filled
// independently, so neither stands in for the other.
QV_RECORD(UserRecord);
#define QV_FIELDS_Users(F)                                \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(float, TotalCount, "totalCount", Omit)                \
  F(std::vector<UserRecord>, Items, "items", Omit)
// TotalCount is its own field and is not computed from Items, so use Items.size() when looping.
QV_RECORD(Users);

// ---- per-user flag settings ----
#define QV_FIELDS_UserFlagSetting(F)                      \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(bool, Value, "_value", Omit)                          \
  F(bool, Setting, "setting", Omit)
// Value and Setting are read from "_value" and "setting" and may differ. As plain bools, neither
// shows whether its key was present.
QV_RECORD(UserFlagSetting);
#define QV_FIELDS_UserFlagSettings(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(Map<UserFlagSetting>, Items, "items", Omit)
// Items is a map here, not the vector found in the other list records, so entries are found by key
// and carry no key of their own.
QV_RECORD(UserFlagSettings);
#define QV_FIELDS_UserSettingsBody(F) F(bool, Setting, "setting", Omit)
// Holds just the setting; the "_value" of UserFlagSetting has no place in what is sent.
QV_RECORD(UserSettingsBody);

}  // namespace qvapi

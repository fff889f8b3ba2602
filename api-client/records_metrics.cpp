/*
 * Expands QV_RECORD_INFO for the records of records_metrics.h, in the order of their declarations
 * there, so the expansions land in one translation unit and not in every includer. When a record
 * is added to or removed from that header, change this list too.
 */
#include "api-client/records_metrics.h"

namespace qvapi {

QV_RECORD_INFO(AuditLogEntryTarget)
QV_RECORD_INFO(AuditLogEntry)
QV_RECORD_INFO(AuditLogEntries)
QV_RECORD_INFO(UsageLinks)
QV_RECORD_INFO(StreamUsageLinks)
QV_RECORD_INFO(StreamBySdkLinks)
QV_RECORD_INFO(StreamUsageSeries)
QV_RECORD_INFO(StreamUsageMetadata)
QV_RECORD_INFO(StreamBySdkLinksMetadata)
QV_RECORD_INFO(MauMetadata)
QV_RECORD_INFO(StreamSdkVersionData)
QV_RECORD_INFO(Usage)
QV_RECORD_INFO(Events)
QV_RECORD_INFO(Mau)
QV_RECORD_INFO(MaUbyCategory)
QV_RECORD_INFO(Streams)
QV_RECORD_INFO(Stream)
QV_RECORD_INFO(StreamBySdk)
QV_RECORD_INFO(StreamSdkVersion)
QV_RECORD_INFO(StreamUsageError)
QV_RECORD_INFO(EvaluationUsageError)
QV_RECORD_INFO(User)
QV_RECORD_INFO(UserRecord)
QV_RECORD_INFO(Users)
QV_RECORD_INFO(UserFlagSetting)
QV_RECORD_INFO(UserFlagSettings)
QV_RECORD_INFO(UserSettingsBody)

}  // namespace qvapi

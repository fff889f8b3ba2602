// Wire records of projects, environments, flags, statuses, segments, webhooks, roles, members,
// destinations and patches. Each is declared once by its field list; record.h does the rest.
#pragma once

#include "api-client/record.h"

namespace qvapi {

using Role = std::string;         // name of a built-in role
using CopyActions = std::string;  // one part of a flag's configuration to copy

// ---- links ----
#define QV_FIELDS_Link(F) F(std::string, Href, "href", Omit) F(std::string, Type_, "type", Omit)
// An F entry gives the C++ type, the member name, the JSON key and the write mode. Member and key
// are separate, so Type_ can stand for "type" without changing the wire format.
QV_RECORD(Link);
#define QV_FIELDS_Links(F) F(std::optional<Link>, Self, "self", Omit) F(std::optional<Link>, Next, "next", Omit)
// Link has to be declared first, because std::optional needs its complete type. The optionals tell
// an absent link from one whose href is empty, so test Next before reading its Href.
QV_RECORD(Links);
#define QV_FIELDS_Site(F) F(std::string, Href, "href", Omit) F(std::string, Type_, "type", Omit)
// Has the same fields as Link but is a type of its own, so the two can't be assigned to each
// other. FlagListItem uses it for "_site".
QV_RECORD(Site);

// ---- policies (used by webhooks, roles and invitations) ----
#define QV_POLICY_FIELDS(F)                                       \
  F(std::vector<std::string>, Resources, "resources", Omit)       \
  F(std::vector<std::string>, NotResources, "notResources", Omit) \
  F(std::vector<std::string>, Actions, "actions", Omit)           \
  F(std::vector<std::string>, NotActions, "notActions", Omit)     \
  F(std::string, Effect, "effect", Omit)
#define QV_FIELDS_Statement(F) QV_POLICY_FIELDS(F)
// The fields come from QV_POLICY_FIELDS, which Policy shares. A change to that macro therefore
// reaches member invitations and webhooks through Statement, and custom roles through Policy.
QV_RECORD(Statement);
#define QV_FIELDS_Policy(F) QV_POLICY_FIELDS(F)
// Same fields as Statement, yet a separate type: a std::vector<Policy> can't be passed where a
// std::vector<Statement> is expected, so moving rules between a role and a webhook means copying
// field by field.
QV_RECORD(Policy);

// ---- team members ----
#define QV_FIELDS_Member(F)                               \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(std::string, Id, "_id", Omit)                         \
  F(std::optional<::qvapi::Role>, Role, "role", Omit)     \
  F(std::string, Email, "email", Omit)                    \
  F(std::string, FirstName, "firstName", Omit)            \
  F(std::string, LastName, "lastName", Omit)              \
  F(bool, PendingInvite, "_pendingInvite", Omit)          \
  F(bool, IsBeta, "isBeta", Omit)                         \
  F(std::vector<std::string>, CustomRoles, "customRoles", Omit)
// Links and Role are written with ::qvapi:: because the members have the same names as their
// types. Inside the record the plain name would refer to the member, so keep the qualifier when
// adding such a field. CustomRoles holds strings, not CustomRole records.
QV_RECORD(Member);
#define QV_FIELDS_Members(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<Member>, Items, "items", Omit)
// Lists in this header follow this shape: optional links beside an "items" vector. The vector has
// no unset state of its own, so an empty Items can't show whether the key was there.
QV_RECORD(Members);
#define QV_FIELDS_MembersBody(F)                                \
  F(std::string, Email, "email", Always)                        \
  F(std::string, FirstName, "firstName", Omit)                  \
  F(std::string, LastName, "lastName", Omit)                    \
  F(std::optional<::qvapi::Role>, Role, "role", Omit)           \
  F(std::vector<std::string>, CustomRoles, "customRoles", Omit) \
  F(std::vector<Statement>, InlineRole, "inlineRole", Omit)
// Email is the one field marked Always. Role, CustomRoles and InlineRole can be filled together as
// far as this type is concerned, since nothing here makes them exclude one another. InlineRole
// takes Statement records, not Policy.
QV_RECORD(MembersBody);

// ---- environments and projects ----
#define QV_FIELDS_Environment(F)                          \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(std::string, Id, "_id", Omit)                         \
  F(std::string, Key, "key", Omit)                        \
  F(std::string, Name, "name", Omit)                      \
  F(std::string, ApiKey, "apiKey", Omit)                  \
  F(std::string, MobileKey, "mobileKey", Omit)            \
  F(std::string, Color, "color", Omit)                    \
  F(float, DefaultTtl, "defaultTtl", Omit)                \
  F(bool, SecureMode, "secureMode", Omit)                 \
  F(bool, DefaultTrackEvents, "defaultTrackEvents", Omit) \
  F(std::vector<std::string>, Tags, "tags", Omit)         \
  F(bool, RequireComments, "requireComments", Omit)       \
  F(bool, ConfirmChanges, "confirmChanges", Omit)
// The form held inside Project. It has Id, ApiKey, MobileKey and Links, which EnvironmentPost
// lacks, so a value read here can't be sent back as it is and must be copied into the other type.
QV_RECORD(Environment);
#define QV_FIELDS_EnvironmentPost(F)                      \
  F(std::string, Name, "name", Always)                    \
  F(std::string, Key, "key", Always)                      \
  F(std::string, Color, "color", Always)                  \
  F(float, DefaultTtl, "defaultTtl", Omit)                \
  F(bool, SecureMode, "secureMode", Omit)                 \
  F(bool, DefaultTrackEvents, "defaultTrackEvents", Omit) \
  F(std::vector<std::string>, Tags, "tags", Omit)         \
  F(bool, RequireComments, "requireComments", Omit)       \
  F(bool, ConfirmChanges, "confirmChanges", Omit)
// Name, Key and Color are marked Always, so they are written even when left blank; set all three
// before sending. The bool members have no unset state: false and never assigned are the same
// value here.
QV_RECORD(EnvironmentPost);
#define QV_FIELDS_Project(F)                                            \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit)               \
  F(std::string, Id, "_id", Omit)                                       \
  F(std::string, Key, "key", Omit)                                      \
  F(std::string, Name, "name", Omit)                                    \
  F(bool, IncludeInSnippetByDefault, "includeInSnippetByDefault", Omit) \
  F(std::vector<Environment>, Environments, "environments", Omit)       \
  F(std::vector<std::string>, Tags, "tags", Omit)
// Environments holds complete Environment records, including their keys, so a copy of a Project
// also copies those strings.
QV_RECORD(Project);
#define QV_FIELDS_ProjectBody(F)                                        \
  F(std::string, Name, "name", Always)                                  \
  F(std::string, Key, "key", Always)                                    \
  F(bool, IncludeInSnippetByDefault, "includeInSnippetByDefault", Omit) \
  F(std::vector<std::string>, Tags, "tags", Omit)                       \
  F(std::vector<EnvironmentPost>, Environments, "environments", Omit)
// Its nested environments are EnvironmentPost, not the Environment type found in Project, so the
// Always fields of EnvironmentPost apply to every element added here.
QV_RECORD(ProjectBody);
#define QV_FIELDS_Projects(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<Project>, Items, "items", Omit)
QV_RECORD(Projects);

// ---- feature flags ----
#define QV_FIELDS_Variation(F)                     \
  F(std::string, Name, "name", Omit)               \
  F(std::string, Description, "description", Omit) \
  F(Any, Value, "value", Always)
// Value is Any because a variation is not tied to one JSON type. It is marked Always, unlike the
// two texts, so a value such as false or 0 still goes out under "value".
QV_RECORD(Variation);
#define QV_FIELDS_CustomProperty(F) \
  F(std::string, Name, "name", Always) F(std::vector<std::string>, Value, "value", Omit)
// Serves as the element type of FeatureFlag's CustomProperties map. Name is the property's own
// text and is separate from the map key, so changing one does not change the other.
QV_RECORD(CustomProperty);
#define QV_FIELDS_Defaults(F) \
  F(int32_t, OnVariation, "onVariation", Always) F(int32_t, OffVariation, "offVariation", Always)
// Both numbers are marked Always because 0 is a usable value: OnVariation 0 with OffVariation 1
// sends both keys. The holders wrap this record in std::optional, which is how a flag without
// defaults is expressed.
QV_RECORD(Defaults);
#define QV_FIELDS_WeightedVariation(F) F(int32_t, Variation, "variation", Omit) F(int32_t, Weight, "weight", Omit)
// Both members are plain int32_t, so a zero and a number never assigned look the same to a reader.
QV_RECORD(WeightedVariation);
#define QV_FIELDS_Rollout(F) \
  F(std::string, BucketBy, "bucketBy", Omit) F(std::vector<WeightedVariation>, Variations, "variations", Omit)
// The order of Variations is kept by the vector, and a variation may occur twice, as nothing here
// removes duplicates or checks the sum of the weights.
QV_RECORD(Rollout);
#define QV_FIELDS_Clause(F)                    \
  F(std::string, Attribute, "attribute", Omit) \
  F(std::string, Op, "op", Omit)               \
  F(std::vector<Any>, Values, "values", Omit)  \
  F(bool, Negate, "negate", Omit)
// Values is a list of Any, so strings, numbers and booleans can sit in one clause. Rule and
// UserSegmentRule both use this type, so a change here affects flag targeting and segments alike.
QV_RECORD(Clause);
#define QV_FIELDS_Target(F) F(std::vector<std::string>, Values, "values", Omit) F(int32_t, Variation, "variation", Omit)
// Values are plain strings here, unlike the Any values of Clause. Other records have a member
// called Target with a different type, so the name alone does not tell which one is meant.
QV_RECORD(Target);
#define QV_FIELDS_Rule(F)                                      \
  F(std::string, Id, "_id", Omit)                              \
  F(int32_t, Variation, "variation", Omit)                     \
  F(bool, TrackEvents, "trackEvents", Omit)                    \
  F(std::optional<::qvapi::Rollout>, Rollout, "rollout", Omit) \
  F(std::vector<Clause>, Clauses, "clauses", Omit)
// Carries a single Variation and an optional Rollout side by side. Variation can't show that it
// was absent, as it then reads like 0, so look at Rollout first: if it is empty, Variation is the
// one to use.
QV_RECORD(Rule);
#define QV_FIELDS_ModelFallthrough(F) \
  F(int32_t, Variation, "variation", Omit) F(std::optional<::qvapi::Rollout>, Rollout, "rollout", Omit)
// Offers the same choice as Rule between one variation and a rollout, but without clauses, so the
// test on Rollout applies here too.
QV_RECORD(ModelFallthrough);
#define QV_FIELDS_Prerequisite(F) F(std::string, Key, "key", Omit) F(int32_t, Variation, "variation", Omit)
QV_RECORD(Prerequisite);
#define QV_FIELDS_FeatureFlagConfig(F)                                  \
  F(bool, On, "on", Omit)                                               \
  F(bool, Archived, "archived", Omit)                                   \
  F(std::string, Salt, "salt", Omit)                                    \
  F(std::string, Sel, "sel", Omit)                                      \
  F(int64_t, LastModified, "lastModified", Omit)                        \
  F(int32_t, Version, "version", Omit)                                  \
  F(std::vector<Target>, Targets, "targets", Omit)                      \
  F(std::vector<Rule>, Rules, "rules", Omit)                            \
  F(std::optional<ModelFallthrough>, Fallthrough_, "fallthrough", Omit) \
  F(int32_t, OffVariation, "offVariation", Omit)                        \
  F(std::vector<Prerequisite>, Prerequisites, "prerequisites", Omit)    \
  F(bool, TrackEvents, "trackEvents", Omit)                             \
  F(bool, TrackEventsFallthrough, "trackEventsFallthrough", Omit)
// The part of a flag that differs between environments; FeatureFlag stores one per entry of its
// Environments map. The element types Target, Rule, ModelFallthrough and Prerequisite must stay
// declared above it. Fallthrough_ is optional, so check it before dereferencing.
QV_RECORD(FeatureFlagConfig);
#define QV_FIELDS_FeatureFlag(F)                                     \
  F(std::string, Key, "key", Omit)                                   \
  F(std::string, Name, "name", Omit)                                 \
  F(std::string, Description, "description", Omit)                   \
  F(std::string, Kind, "kind", Omit)                                 \
  F(float, CreationDate, "creationDate", Omit)                       \
  F(bool, IncludeInSnippet, "includeInSnippet", Omit)                \
  F(bool, Temporary, "temporary", Omit)                              \
  F(std::string, MaintainerId, "maintainerId", Omit)                 \
  F(std::vector<std::string>, Tags, "tags", Omit)                    \
  F(std::vector<Variation>, Variations, "variations", Omit)          \
  F(std::vector<std::string>, GoalIds, "goalIds", Omit)              \
  F(int32_t, Version, "_version", Omit)                              \
  F(Map<CustomProperty>, CustomProperties, "customProperties", Omit) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit)            \
  F(std::optional<Member>, Maintainer, "_maintainer", Omit)          \
  F(Map<FeatureFlagConfig>, Environments, "environments", Omit)      \
  F(float, ArchivedDate, "archivedDate", Omit)                       \
  F(bool, Archived, "archived", Omit)                                \
  F(std::optional<::qvapi::Defaults>, Defaults, "defaults", Omit)
// Fields common to the whole flag sit here, and those that vary sit in Environments. Two names
// occur at both levels: Archived is separate in each, and Version is read from "_version" here but
// from "version" in FeatureFlagConfig. MaintainerId is independent of Maintainer, which may be
// empty.
QV_RECORD(FeatureFlag);
// Variations distinguish a list never set (sent as null) from an empty one (sent as []).
#define QV_FIELDS_FeatureFlagBody(F)                                         \
  F(std::string, Name, "name", Always)                                       \
  F(std::string, Key, "key", Always)                                         \
  F(std::string, Description, "description", Omit)                           \
  F(std::optional<std::vector<Variation>>, Variations, "variations", Always) \
  F(bool, Temporary, "temporary", Omit)                                      \
  F(std::vector<std::string>, Tags, "tags", Omit)                            \
  F(bool, IncludeInSnippet, "includeInSnippet", Omit)                        \
  F(std::optional<::qvapi::Defaults>, Defaults, "defaults", Omit)
// Has no per-environment settings, version or maintainer, so those can't be given through this
// body. An engaged Defaults writes both of its numbers, since they are marked Always inside it;
// leave it unset when there are none.
QV_RECORD(FeatureFlagBody);
#define QV_FIELDS_FeatureFlags(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<FeatureFlag>, Items, "items", Omit)
// Items are full FeatureFlag records with their Environments maps, so copying this list can be
// costly; prefer a reference.
QV_RECORD(FeatureFlags);

// ---- flag statuses ----
#define QV_FIELDS_FeatureFlagStatus(F)                 \
  F(std::string, Name, "name", Omit)                   \
  F(std::string, LastRequested, "lastRequested", Omit) \
  F(Any, Default_, "default", Omit)                    \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit)
// LastRequested is kept as text and not parsed, so comparing it as a time is up to the caller.
// Default_ is Any because a variation's value, too, can have any JSON type.
QV_RECORD(FeatureFlagStatus);
#define QV_FIELDS_FeatureFlagStatuses(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<FeatureFlagStatus>, Items, "items", Omit)
QV_RECORD(FeatureFlagStatuses);
#define QV_FIELDS_FeatureFlagStatusForQueriedEnvironment(F) \
  F(std::string, Name, "name", Omit)                        \
  F(std::string, LastRequested, "lastRequested", Omit)      \
  F(Any, Default_, "default", Omit)
// Repeats the fields of FeatureFlagStatus without the links. The types are not related by
// inheritance, so a field added to one must be added to the other by hand.
QV_RECORD(FeatureFlagStatusForQueriedEnvironment);
#define QV_FIELDS_FeatureFlagStatusAcrossEnvironments(F)  \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(std::string, Key, "key", Omit)                        \
  F(Map<FeatureFlagStatusForQueriedEnvironment>, Environments, "environments", Omit)
// One flag's statuses, with Key naming the flag and the map holding an entry per environment.
// FeatureFlagStatuses, by contrast, is a plain list whose items have no key of their own.
QV_RECORD(FeatureFlagStatusAcrossEnvironments);
#define QV_FIELDS_UsageError(F) F(std::string, Message, "message", Omit)
QV_RECORD(UsageError);
#define QV_FIELDS_FlagListItem(F)                         \
  F(std::string, Name, "name", Omit)                      \
  F(std::string, Key, "key", Omit)                        \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(std::optional<::qvapi::Site>, Site, "_site", Omit)
// A short form of a flag, used for the "_flags" list of UserSegment. It has neither variations nor
// environments, so code that needs them has to obtain the FeatureFlag.
QV_RECORD(FlagListItem);

// ---- copying a flag ----
#define QV_FIELDS_FeatureFlagCopyObject(F) \
  F(std::string, Key, "key", Always) F(int32_t, CurrentVersion, "currentVersion", Omit)
// Key is marked Always and CurrentVersion is not, so the version is the optional half of the pair.
// The same type describes both ends of a copy.
QV_RECORD(FeatureFlagCopyObject);
#define QV_FIELDS_FeatureFlagCopyBody(F)                                \
  F(std::optional<FeatureFlagCopyObject>, Source, "source", Omit)       \
  F(std::optional<FeatureFlagCopyObject>, Target, "target", Omit)       \
  F(std::string, Comment, "comment", Omit)                              \
  F(std::vector<CopyActions>, IncludedActions, "includedActions", Omit) \
  F(std::vector<CopyActions>, ExcludedActions, "excludedActions", Omit)
// Source and Target are optional in the type, so forgetting one still compiles; fill in both
// before sending. Nothing here keeps the same action out of IncludedActions and ExcludedActions.
QV_RECORD(FeatureFlagCopyBody);

// ---- user segments ----
#define QV_FIELDS_UserSegmentRule(F)               \
  F(std::vector<Clause>, Clauses, "clauses", Omit) \
  F(int32_t, Weight, "weight", Omit)               \
  F(std::string, BucketBy, "bucketBy", Omit)
// Reuses Clause, but unlike Rule it has no variation to serve: a weight and BucketBy take that
// place.
QV_RECORD(UserSegmentRule);
#define QV_FIELDS_UserSegment(F)                          \
  F(std::string, Key, "key", Always)                      \
  F(std::string, Name, "name", Always)                    \
  F(std::string, Description, "description", Omit)        \
  F(std::vector<std::string>, Tags, "tags", Omit)         \
  F(float, CreationDate, "creationDate", Always)          \
  F(std::vector<std::string>, Included, "included", Omit) \
  F(std::vector<std::string>, Excluded, "excluded", Omit) \
  F(std::vector<UserSegmentRule>, Rules, "rules", Omit)   \
  F(int32_t, Version, "version", Omit)                    \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(std::vector<FlagListItem>, Flags, "_flags", Omit)
// Key, Name and CreationDate are marked Always although this is also the element type of a list
// that is read. Included and Excluded are independent lists, and the type does not stop a key from
// being in both.
QV_RECORD(UserSegment);
#define QV_FIELDS_UserSegmentBody(F)               \
  F(std::string, Name, "name", Always)             \
  F(std::string, Key, "key", Always)               \
  F(std::string, Description, "description", Omit) \
  F(std::vector<std::string>, Tags, "tags", Omit)
// Covers the descriptive fields alone. Included, Excluded and Rules exist on UserSegment but not
// here, so they can't be supplied with this body.
QV_RECORD(UserSegmentBody);
#define QV_FIELDS_UserSegments(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<UserSegment>, Items, "items", Omit)
QV_RECORD(UserSegments);

// ---- webhooks ----
#define QV_FIELDS_Webhook(F)                                \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit)   \
  F(std::string, Id, "_id", Omit)                           \
  F(std::string, Url, "url", Omit)                          \
  F(std::string, Secret, "secret", Omit)                    \
  F(bool, On, "on", Omit)                                   \
  F(std::string, Name, "name", Omit)                        \
  F(std::vector<Statement>, Statements, "statements", Omit) \
  F(std::vector<std::string>, Tags, "tags", Omit)
// Has no counterpart to the Sign field of WebhookBody, so that setting can't be read back from
// this record.
QV_RECORD(Webhook);
#define QV_FIELDS_WebhookBody(F)                            \
  F(std::string, Url, "url", Always)                        \
  F(std::string, Secret, "secret", Omit)                    \
  F(bool, Sign, "sign", Always)                             \
  F(bool, On, "on", Always)                                 \
  F(std::string, Name, "name", Omit)                        \
  F(std::vector<Statement>, Statements, "statements", Omit) \
  F(std::vector<std::string>, Tags, "tags", Omit)
// Sign and On are marked Always so that false is sent explicitly. A body left at false for On
// therefore states "on": false instead of saying nothing.
QV_RECORD(WebhookBody);
#define QV_FIELDS_Webhooks(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<Webhook>, Items, "items", Omit)
QV_RECORD(Webhooks);

// ---- custom roles ----
#define QV_FIELDS_CustomRole(F)                           \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(std::string, Name, "name", Omit)                      \
  F(std::string, Key, "key", Omit)                        \
  F(std::string, Description, "description", Omit)        \
  F(std::string, Id, "_id", Omit)                         \
  F(std::vector<::qvapi::Policy>, Policy, "policy", Omit)
// Policy is a plain vector here but an optional one in CustomRoleBody. Copying it across engages
// the optional, so a role with no policies then sends [] and not null.
QV_RECORD(CustomRole);
// Policy distinguishes a list never set (sent as null) from an empty one (sent as []).
#define QV_FIELDS_CustomRoleBody(F)                \
  F(std::string, Name, "name", Always)             \
  F(std::string, Description, "description", Omit) \
  F(std::string, Key, "key", Always)               \
  F(std::optional<std::vector<::qvapi::Policy>>, Policy, "policy", Always)
QV_RECORD(CustomRoleBody);
#define QV_FIELDS_CustomRoles(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<CustomRole>, Items, "items", Omit)
QV_RECORD(CustomRoles);

// ---- data-export destinations ----
#define QV_FIELDS_Destination(F)                          \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) \
  F(std::string, Id, "_id", Omit)                         \
  F(std::string, Name, "name", Omit)                      \
  F(std::string, Kind, "kind", Omit)                      \
  F(Any, Config, "config", Omit)                          \
  F(bool, On, "on", Omit)                                 \
  F(int32_t, Version, "version", Omit)
// Config is Any, so the field list does not check its shape; code reading it must test what it
// holds before using it.
QV_RECORD(Destination);
#define QV_FIELDS_DestinationBody(F)   \
  F(std::string, Name, "name", Always) \
  F(std::string, Kind, "kind", Always) \
  F(Any, Config, "config", Always)     \
  F(bool, On, "on", Omit)
// Config is marked Always while On is not, the reverse of how WebhookBody treats On. Don't assume
// the two bodies handle a false On alike.
QV_RECORD(DestinationBody);
#define QV_FIELDS_Destinations(F) \
  F(std::optional<::qvapi::Links>, Links, "_links", Omit) F(std::vector<Destination>, Items, "items", Omit)
QV_RECORD(Destinations);

// ---- patches ----
#define QV_FIELDS_PatchOperation(F)    \
  F(std::string, Op, "op", Always)     \
  F(std::string, Path, "path", Always) \
  F(Any, Value, "value", Always)
// Follows the op, path and value form of JSON Patch. There is no "from" member, so the move and
// copy operations of that standard can't be expressed. Value is marked Always, so it is written
// for a "remove" as well.
QV_RECORD(PatchOperation);
#define QV_FIELDS_PatchComment(F) \
  F(std::string, Comment, "comment", Omit) F(std::vector<PatchOperation>, Patch, "patch", Omit)
// Pairs the operations with a comment in one object, whereas JSON Patch itself is a bare array.
// The order of Patch matters, since operations apply one after another.
QV_RECORD(PatchComment);

}  // namespace qvapi

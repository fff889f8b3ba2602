// The object families of the API: each registers its routes and completes stored objects
// (after a create and when a state document is loaded), in its own source file.
#pragma once

#include "emulator/common.h"
#include "emulator/router.h"
#include "emulator/store.h"

#include <string>

namespace emulator {

void addProjectRoutes(Router& router);
void addEnvironmentRoutes(Router& router);
void addFlagRoutes(Router& router);
void addSegmentRoutes(Router& router);
void addWebhookRoutes(Router& router);
void addRoleRoutes(Router& router);
void addMemberRoutes(Router& router);
void addDestinationRoutes(Router& router);

void completeProject(Store& store, Json& project);
void completeEnvironment(Store& store, Json& environment);
void completeFlag(Store& store, const std::string& projectKey, Json& flag);
void completeSegment(Store& store, Json& segment);
void completeWebhook(Store& store, Json& webhook);
void completeRole(Store& store, Json& role);
void completeMember(Store& store, Json& member);
void completeDestination(Store& store, Json& destination);

// Environments, shared with projects: create one from an EnvironmentPost (validated, 409 on a
// duplicate key; every flag of the project gains a configuration for it) and render one.
Json createEnvironment(Store& store, const std::string& projectKey, const Json& post);
Json renderEnvironment(const std::string& projectKey, const Json& environment);

// Flags, shared with environments: every flag of a project gains or loses one environment.
void addEnvironmentToFlags(Store& store, const std::string& projectKey, const std::string& envKey);
void removeEnvironmentFromFlags(Store& store, const std::string& projectKey, const std::string& envKey);

// Members, shared with flags: the rendered member with this _id, or null.
Json memberById(Store& store, const std::string& id);

}  // namespace emulator

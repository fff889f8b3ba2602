"""One row per resource type (and per write-only form) for the secret scan: its configuration block
and an edit of it, its address and import ID, the secrets its configuration hands the provider and
those the state must never hold; the ephemeral resource and the functions ride along. One row per
data source: a lookup of an object the resource rows make or the seed holds, and whether what it
reads holds secrets (an output of it not marked sensitive must then be refused by the host)."""

OAUTH_TOKEN = "oauth-secret-9876543210"

# Objects the configuration builds on without managing them. Types that live in a project use "base",
# so no managed project lists them as its own nested environments.
# "scan-env" is read only through the ephemeral resource, so its SDK key must reach no state.
SEED = {"projects": [{"key": "base", "name": "Base",
                      "environments": [{"key": "scan-env", "name": "Scan", "color": "0000ff"}]}]}
EPHEMERAL_ENV = ("base", "scan-env")

ROWS = [
    {
        "type": "quorvel_project",
        "address": "quorvel_project.s",
        "import_id": "sec",
        "block": '''resource "quorvel_project" "s" {
  key  = "sec"
  name = "%(name)s"
  environments {
    key   = "nested"
    name  = "Nested"
    color = "ff0000"
  }
}
''',
    },
    {
        "type": "quorvel_environment",
        "address": "quorvel_environment.s",
        "import_id": "base/stage",
        "block": '''resource "quorvel_environment" "s" {
  project_key = "base"
  key         = "stage"
  name        = "%(name)s"
  color       = "00ff00"
}
''',
    },
    {
        "type": "quorvel_feature_flag",
        "address": "quorvel_feature_flag.s",
        "import_id": "base/flag",
        "block": '''resource "quorvel_feature_flag" "s" {
  project_key    = "base"
  key            = "flag"
  name           = "%(name)s"
  variation_type = "json"
  variations {
    value = jsonencode({ theme = "dark" })
  }
  variations {
    value = jsonencode({ theme = "light" })
  }
}
''',
    },
    {
        "type": "quorvel_webhook",
        "address": "quorvel_webhook.s",
        # By URL: the write-only row's webhook may come first in the service's list.
        "import_id": "@webhook:https://hooks.example.com/scan",
        "block": '''resource "quorvel_webhook" "s" {
  url     = "https://hooks.example.com/scan"
  secret  = "whsec-scan-5a9c3e71d0"
  enabled = true
  name    = "%(name)s"
  policy_statements {
    resources = ["proj/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}
''',
        "secrets": {"webhook secret": "whsec-scan-5a9c3e71d0"},
    },
    {
        "type": "quorvel_custom_role",
        "address": "quorvel_custom_role.s",
        "import_id": "scan-role",
        "block": '''resource "quorvel_custom_role" "s" {
  key  = "scan-role"
  name = "%(name)s"
  policy_statements {
    resources = ["proj/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}
''',
    },
    {
        "type": "quorvel_feature_flag_environment",
        "address": "quorvel_feature_flag_environment.s",
        "import_id": "base/stage/flag",
        "block": '''resource "quorvel_feature_flag_environment" "s" {
  flag_id           = quorvel_feature_flag.s.id
  env_key           = quorvel_environment.s.key
  targeting_enabled = true
  user_targets {
    values = ["alice"]
  }
  flag_fallthrough {
    variation = 0
  }
}
''',
    },
    {
        "type": "quorvel_segment",
        "address": "quorvel_segment.s",
        "import_id": "base/stage/seg",
        "block": '''resource "quorvel_segment" "s" {
  project_key = "base"
  env_key     = quorvel_environment.s.key
  key         = "seg"
  name        = "%(name)s"
  included    = ["alice"]
}
''',
    },
    {
        "type": "quorvel_team_member",
        "address": "quorvel_team_member.s",
        "import_id": "@member",
        "block": '''resource "quorvel_team_member" "s" {
  email      = "scan@example.com"
  first_name = "%(name)s"
  role       = "reader"
}
''',
    },
    {
        "type": "quorvel_destination",
        "address": "quorvel_destination.s",
        "import_id": "@destination",
        "block": '''resource "quorvel_destination" "s" {
  project_key = "base"
  env_key     = quorvel_environment.s.key
  name        = "%(name)s"
  kind        = "mparticle"
  config = {
    api_key       = "mp-api-key-scan-3c9e21d4f7"
    secret        = "mp-secret-scan-61e0f5b82a"
    user_identity = "customer_id"
    environment   = "production"
  }
}
''',
        "secrets": {"destination api_key": "mp-api-key-scan-3c9e21d4f7",
                    "destination secret": "mp-secret-scan-61e0f5b82a"},
    },
]

DATA_ROWS = [
    {
        "type": "quorvel_project",
        "address": "data.quorvel_project.d",
        "block": 'data "quorvel_project" "d" {\n  key = "base"\n}\n',
        "holds_secrets": True,  # the environments' SDK keys
    },
    {
        "type": "quorvel_environment",
        "address": "data.quorvel_environment.d",
        "block": 'data "quorvel_environment" "d" {\n  project_key = "base"\n  key         = quorvel_environment.s.key\n}\n',
        "holds_secrets": True,
    },
    {
        "type": "quorvel_feature_flag",
        "address": "data.quorvel_feature_flag.d",
        "block": 'data "quorvel_feature_flag" "d" {\n  project_key = "base"\n  key         = quorvel_feature_flag.s.key\n}\n',
        "holds_secrets": False,
    },
    {
        "type": "quorvel_segment",
        "address": "data.quorvel_segment.d",
        "block": 'data "quorvel_segment" "d" {\n  project_key = "base"\n  env_key     = quorvel_environment.s.key\n'
                 '  key         = quorvel_segment.s.key\n}\n',
        "holds_secrets": False,
    },
    {
        "type": "quorvel_team_member",
        "address": "data.quorvel_team_member.d",
        "block": 'data "quorvel_team_member" "d" {\n  email = quorvel_team_member.s.email\n}\n',
        "holds_secrets": False,
    },
]


# Write-only forms: the webhook's secret is the ephemeral environment's SDK key, the destination's
# credential a literal. "state_free" values must never reach the state file (nor the SDK key of
# EPHEMERAL_ENV, which the scan reads from the emulator).
ROWS += [
    {
        "type": "quorvel_webhook",
        "address": "quorvel_webhook.wo",
        "import_id": "@webhook:https://hooks.example.com/scan-wo",
        "block": '''ephemeral "quorvel_environment" "scan" {
  project_key = "base"
  key         = "scan-env"
}

resource "quorvel_webhook" "wo" {
  url               = "https://hooks.example.com/scan-wo"
  secret_wo         = ephemeral.quorvel_environment.scan.api_key
  secret_wo_version = 1
  enabled           = true
  name              = "%(name)s"
}
''',
    },
    {
        "type": "quorvel_destination",
        "address": "quorvel_destination.wo",
        "import_id": "@destination:segment",
        "block": '''resource "quorvel_destination" "wo" {
  project_key = "base"
  env_key     = quorvel_environment.s.key
  name        = "%(name)s"
  kind        = "segment"
  config_wo = {
    write_key = "seg-wo-scan-7d21c9e4a0"
  }
  config_wo_version = 1
}
''',
        "secrets": {"destination write-only write_key": "seg-wo-scan-7d21c9e4a0"},
        "state_free": ["seg-wo-scan-7d21c9e4a0"],
    },
]

# The functions, called with the ephemeral environment's key among their neighbours.
FUNCTIONS = '''output "scan_weights" {
  value = provider::quorvel::rollout_weights([33.333, 33.333, 33.334])
}

output "scan_ids" {
  value = [provider::quorvel::flag_id("base", "flag"), provider::quorvel::flag_environment_id("base", "stage", "flag")]
}
'''


def config():
    return "\n".join(r["block"] % {"name": "Secret scan"} for r in ROWS) + "\n" + FUNCTIONS


def edited_config():
    return "\n".join(r["block"] % {"name": "Secret scan edited"} for r in ROWS) + "\n" + FUNCTIONS

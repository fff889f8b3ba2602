"""One row per resource type for the secret scan: its configuration block and an edit of it, its
address and import ID, and the secrets its configuration hands the provider."""

OAUTH_TOKEN = "oauth-secret-9876543210"

# Objects the configuration builds on without managing them. Types that live in a project use "base",
# so no managed project lists them as its own nested environments.
SEED = {"projects": [{"key": "base", "name": "Base"}]}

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
        "import_id": "@webhook",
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


def config():
    return "\n".join(r["block"] % {"name": "Secret scan"} for r in ROWS)


def edited_config():
    return "\n".join(r["block"] % {"name": "Secret scan edited"} for r in ROWS)

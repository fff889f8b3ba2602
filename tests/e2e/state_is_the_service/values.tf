resource "quorvel_project" "v" {
  key  = "values"
  name = "Values"
}

# Texts that read as numbers stay texts; whole numbers past 2^53 keep every digit.
resource "quorvel_feature_flag" "text" {
  project_key    = quorvel_project.v.key
  key            = "versions"
  name           = "Versions"
  variation_type = "string"
  variations {
    value = "1.10"
  }
  variations {
    value = "2.0"
  }
  variations {
    value = "1e3"
  }
}

resource "quorvel_feature_flag" "big" {
  project_key    = quorvel_project.v.key
  key            = "big"
  name           = "Big"
  variation_type = "number"
  variations {
    value = "9007199254740993"
  }
  variations {
    value = "1.10"
  }
}

resource "quorvel_feature_flag_environment" "text" {
  flag_id = quorvel_feature_flag.text.id
  env_key = "production"
}

resource "quorvel_feature_flag" "bool" {
  project_key    = "shop"
  key            = "dark"
  name           = "Dark"
  variation_type = "boolean"

  variations {
    value = "true"
  }
  variations {
    value = "TRUE"
  }
}

resource "quorvel_feature_flag" "number" {
  project_key    = "shop"
  key            = "limit"
  name           = "Limit"
  variation_type = "number"

  variations {
    value = "1.5x"
  }
  variations {
    value = "2"
  }
}

resource "quorvel_feature_flag" "json" {
  project_key    = "shop"
  key            = "config"
  name           = "Config"
  variation_type = "json"

  variations {
    value = "{\"a\": 1}"
  }
  variations {
    value = "{not json"
  }
}

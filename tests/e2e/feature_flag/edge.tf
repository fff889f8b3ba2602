# Texts whose normalised form differs from what the service's numbers print as.
resource "quorvel_feature_flag" "edge_number" {
  project_key    = "shop"
  key            = "edge-number"
  name           = "Edge number"
  variation_type = "number"

  variations {
    value = "1e21"
  }
  variations {
    value = "0.00000015"
  }
  variations {
    value = "12345678901234567891"
  }
  variations {
    value = "1e2"
  }
}

resource "quorvel_feature_flag" "edge_json" {
  project_key    = "shop"
  key            = "edge-json"
  name           = "Edge json"
  variation_type = "json"

  variations {
    value = "{\"b<\": \"x&y\", \"a\": 1e21, \"c\": \"\\u2028\"}"
  }
  variations {
    value = "{}"
  }
}

# A string that parses as JSON is still a string: " 42" is sent and kept as written.
resource "quorvel_feature_flag" "edge_string" {
  project_key    = "shop"
  key            = "edge-string"
  name           = "Edge string"
  variation_type = "string"

  variations {
    value = "hello"
  }
  variations {
    value = " 42"
  }
}

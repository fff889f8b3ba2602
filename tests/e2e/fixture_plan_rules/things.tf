variable "name" {
  default = "First"
}
variable "label" {
  default = "first"
}
variable "windows" {
  type    = list(string)
  default = []
}

resource "fixture_thing" "a" {
  key   = "one"
  name  = var.name
  label = var.label
  # "plumless" and "buckeroo" share a CRC-32: two tags all the same.
  tags = ["plumless", "buckeroo"]
  rules {
    name = "r1"
  }
  rules {
    name = "r2"
    note = "second"
  }
  dynamic "windows" {
    for_each = var.windows
    content {
      at = windows.value
    }
  }
}

# Refers to an optional attribute that "a" leaves unset.
resource "fixture_thing" "b" {
  key     = "two"
  name    = "Second"
  enabled = fixture_thing.a.enabled
}

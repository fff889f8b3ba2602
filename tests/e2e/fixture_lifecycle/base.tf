terraform {
  required_providers {
    fixture = { source = "test/fixture" }
  }
}

provider "fixture" {
  path = "${STORE}"
}

terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}

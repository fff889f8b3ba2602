terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}

provider "quorvel" {
  access_token = "${TOKEN}"
  api_host     = "${URL}"

  max_retry_wait_seconds  = 15
  request_timeout_seconds = 5
}

locals {
  # 60 000 brackets each way, and 10 000 nested objects: far past what a value may nest.
  deep_arrays  = "${join("", [for i in range(1000) : "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])}${join("", [for i in range(1000) : "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"])}"
  deep_objects = "${join("", [for i in range(1000) : "{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":"])}1${join("", [for i in range(1000) : "}}}}}}}}}}"])}"
}
